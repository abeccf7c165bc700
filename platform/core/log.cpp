/*
 * Turns log arguments into text in a fixed buffer and hands the finished line to the callback or
 * to stderr. The numeric and pointer overloads print into a small local array and go through the
 * string_view append, the one place that enforces the size limit.
 */
#include "platform/core/log.h"

#include "platform/core/textcodec.h"

#include <cstdio>
#include <mutex>

namespace Tempest {

namespace {

struct LogState {
    std::mutex          lock;
    Log::OutputCallback callback;
};

// Built at first use, so logging also works from the constructors of static objects in other
// files.
LogState& state() {
  static LogState s;
  return s;
}

}

void Log::setOutputCallback(OutputCallback cb) {
  auto&                       s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.callback = std::move(cb);
}

void Log::deliver(Mode mode, const char* text) {
  auto&                       s = state();
  // Held while the callback runs, so a callback must not log or set a callback itself: this mutex
  // is not recursive.
  std::lock_guard<std::mutex> guard(s.lock);
  if(s.callback) {
    s.callback(mode, text);
    return;
  }
  const char* tag = mode == Info ? "[I] " : mode == Error ? "[E] " : mode == Debug ? "[D] " : "[ ]";
  std::fprintf(stderr, "%s%s\n", tag, text);
}

void Log::Buffer::append(std::string_view s) {
  // One byte stays reserved for the terminator: at len 250 there is room for 5 more.
  const size_t room = MessageBufferSize - 1 - len;
  const size_t n    = s.size() < room ? s.size() : room;
  for(size_t i = 0; i < n; ++i)
    text[len + i] = s[i];
  len += n;
  text[len] = '\0';
}

void Log::Buffer::append(std::u16string_view s) { append(std::string_view(TextCodec::toUtf8(s))); }

void Log::Buffer::append(const void* p) {
  char tmp[32];
  std::snprintf(tmp, sizeof(tmp), "%p", p);
  append(std::string_view(tmp));
}

void Log::Buffer::append(double v) {
  char tmp[64];
  std::snprintf(tmp, sizeof(tmp), "%g", v);
  append(std::string_view(tmp));
}

void Log::Buffer::appendSigned(long long v) {
  char tmp[32];
  std::snprintf(tmp, sizeof(tmp), "%lld", v);
  append(std::string_view(tmp));
}

void Log::Buffer::appendUnsigned(unsigned long long v) {
  char tmp[32];
  std::snprintf(tmp, sizeof(tmp), "%llu", v);
  append(std::string_view(tmp));
}

}
