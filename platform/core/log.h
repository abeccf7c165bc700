#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Tempest {

// Process-wide log facility. A message is the concatenation of its arguments, built in a
// 256-byte buffer (longer messages are cut at 255 bytes), and handed whole to the output
// callback; messages from concurrent threads are delivered one at a time.
class Log {
  public:
    enum Mode : uint8_t {
      Info  = 0,
      Error = 1,
      Debug = 2,
    };

    static constexpr size_t MessageBufferSize = 256;

    using OutputCallback = std::function<void(Mode mode, const char* message)>;

    // An empty callback restores the default output (stderr).
    static void setOutputCallback(OutputCallback cb);

    template <class... Args>
    static void i(const Args&... args) {
      write(Info, args...);
    }
    template <class... Args>
    static void e(const Args&... args) {
      write(Error, args...);
    }
    template <class... Args>
    static void d(const Args&... args) {
      write(Debug, args...);
    }

    template <class... Args>
    static void write(Mode mode, const Args&... args) {
      Buffer buf;
      (buf.append(args), ...);
      deliver(mode, buf.text);
    }

  private:
    struct Buffer {
        char   text[MessageBufferSize] = {};
        size_t len                     = 0;

        void append(std::string_view s);
        void append(const char* s) { append(std::string_view(s ? s : "")); }
        void append(const std::string& s) { append(std::string_view(s)); }
        void append(std::u16string_view s);
        void append(const std::u16string& s) { append(std::u16string_view(s)); }
        void append(const char16_t* s) { append(std::u16string_view(s ? s : u"")); }
        void append(const std::filesystem::path& p) { append(std::string_view(p.native())); }
        void append(char c) { append(std::string_view(&c, 1)); }
        void append(bool b) { append(std::string_view(b ? "true" : "false")); }
        void append(const void* p);
        void append(double v);
        void append(float v) { append(double(v)); }
        void appendSigned(long long v);
        void appendUnsigned(unsigned long long v);

        template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) void append(T v) {
          if constexpr(std::is_signed_v<T>)
            appendSigned(v);
          else
            appendUnsigned(v);
        }
    };

    static void deliver(Mode mode, const char* text);
};

}
