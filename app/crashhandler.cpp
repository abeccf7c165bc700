#include "app/crashhandler.h"

#include "app/environment.h"
#include "app/foundation/fixedtext.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/md5.h"
#include "app/version.h"

#include "platform/os/dwflsymbolizer.h"
#include "platform/os/fatalsignals.h"
#include "platform/os/forkedcall.h"
#include "platform/os/modulemap.h"
#include "platform/os/process.h"
#include "platform/os/signalsafefile.h"
#include "platform/os/threadstacks.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unistd.h>

// Start of the executable's image, defined by the linker.
extern "C" const char __executable_start;

namespace {

// A pointer-sized value as 16 upper-case hexadecimal digits.
struct Hex16 {
    char digits[17];
    explicit Hex16(uint64_t v) {
      static constexpr char hex[] = "0123456789ABCDEF";
      for(int i = 15; i >= 0; --i, v >>= 4)
        digits[i] = hex[v & 0xF];
      digits[16] = '\0';
    }
    std::string_view view() const { return {digits, 16}; }
};

// Everything a report is made of, gathered before anything is written. Static storage:
// the handler must not allocate, and the stacks and module table are large.
struct Report {
    const char*           what                     = nullptr;
    char                  uniq[Md5::HexDigestSize] = {};
    char                  exe[1024]                = {};
    Tempest::ThreadStacks stacks;
    Tempest::ModuleMap    modules;
};

// Initialised at compile time: its megabytes become resident only when a report is written.
constinit Report report;
char             gpuName[64] = {};
// $HOME without a trailing separator, read at install; empty when unknown or "/".
char homeDir[512] = {};
// The report's name with the home folder written "~".
char               whatText[512] = {};
std::atomic<pid_t> reporter{0};

// The identifier: MD5 of the name, the offset of the report writer in the executable
// (constant for a build, whatever address the executable was loaded at) and the build.
void computeIdentifier(const char* name, char (&out)[Md5::HexDigestSize]) {
  Md5 md5;
  md5.update(name, std::strlen(name));
  const auto     writer = reinterpret_cast<uintptr_t>(static_cast<void (*)(const char*)>(&CrashHandler::writeReport));
  const uint64_t offset = writer - reinterpret_cast<uintptr_t>(&__executable_start);
  uint8_t        le[8];
  for(int i = 0; i < 8; ++i)
    le[i] = uint8_t(offset >> (8 * i));
  md5.update(le, sizeof(le));
  const uint32_t build = uint32_t(Version::build);
  const uint8_t  b[4]  = {uint8_t(build), uint8_t(build >> 8), uint8_t(build >> 16), uint8_t(build >> 24)};
  md5.update(b, sizeof(b));
  md5.hexDigest(out);
}

// "module : offset" for the executable's own frames and wherever no symbol is known,
// "module : function" for other modules, "<Unknown> : ???" outside any module.
void formatFrame(FixedText<CrashHandler::MaxFrameText>& out, uintptr_t pc, bool returnAddress,
                 Tempest::Symbolizer* symbols) {
  const auto* module = report.modules.find(pc);
  if(module == nullptr) {
    out << "<Unknown>"
        << " : "
        << "???";
    return;
  }
  const std::string_view path = module->path.substr(0, 1023);
  char                   shown[1024];
  CrashHandler::redactHome(path, homeDir, shown, sizeof(shown));
  out << std::string_view(shown) << " : ";
  char name[256];
  // A return address points behind its call, possibly into the next function already.
  const uintptr_t lookup = returnAddress ? pc - 1 : pc;
  if(path != std::string_view(report.exe) && symbols != nullptr && symbols->functionName(lookup, name, sizeof(name)))
    out << name;
  else
    out << Hex16(pc - module->base).view();
}

void writeJson(Tempest::ODevice& out, Tempest::Symbolizer* symbols) {
  JsonWriter root(out);
  root.writeString("uniq", report.uniq);
  root.writeString("what", report.what);
  root.writeUInt("build", uint32_t(Version::build));
  root.writeString("gpu", std::string_view(gpuName, ::strnlen(gpuName, sizeof(gpuName))));

  const Hex16 process{uint64_t(::getpid())};
  JsonWriter  threads = root.array("crash");
  for(size_t i = 0; i < report.stacks.size(); ++i) {
    const auto outcome = report.stacks.outcome(i);
    if(outcome == Tempest::ThreadStacks::Outcome::Gone)
      continue;
    JsonWriter thread = threads.object("");
    if(outcome != Tempest::ThreadStacks::Outcome::Captured)
      continue;
    const auto& stack = report.stacks[i];
    thread.writeString("process", process.view());
    thread.writeString("thread", Hex16(uint64_t(stack.tid)).view());
    JsonWriter frames = thread.array("stack");
    for(uint32_t f = 0; f < stack.count; ++f) {
      FixedText<CrashHandler::MaxFrameText> text;
      formatFrame(text, reinterpret_cast<uintptr_t>(stack.frames[f]), f > 0, symbols);
      frames.writeString("", text.view());
    }
  }
}

// Runs in the forked copy of the process, where allocating is harmless.
void writeWithSymbols(void* target) {
  Tempest::DwflSymbolizer symbols;
  auto&                   out = *static_cast<Tempest::SignalSafeFile*>(target);
  writeJson(out, &symbols);
}

void readOwnExecutable() {
  const ssize_t n                   = ::readlink("/proc/self/exe", report.exe, sizeof(report.exe) - 1);
  report.exe[n > 0 ? size_t(n) : 0] = '\0';
}

}

size_t CrashHandler::redactHome(std::string_view text, std::string_view home, char* out, size_t capacity) {
  if(capacity == 0)
    return 0;
  auto   endsElement = [](char c) { return c == '/' || c == '"' || c == '\'' || c == ' ' || c == ')' || c == ':'; };
  size_t n           = 0;
  for(size_t i = 0; i < text.size() && n + 1 < capacity;) {
    const bool match = !home.empty() && text.compare(i, home.size(), home) == 0 &&
                       (i + home.size() == text.size() || endsElement(text[i + home.size()]));
    if(match) {
      out[n++] = '~';
      i += home.size();
    } else {
      out[n++] = text[i++];
    }
  }
  out[n] = '\0';
  return n;
}

void CrashHandler::install() {
  if(const char* home = std::getenv("HOME")) {
    size_t len = ::strnlen(home, sizeof(homeDir));
    while(len > 0 && home[len - 1] == '/')
      --len;
    if(len < sizeof(homeDir)) {
      std::memcpy(homeDir, home, len);
      homeDir[len] = '\0';
    }
  }
  Tempest::ThreadStacks::install();
  Tempest::FatalSignals::install({SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}, &CrashHandler::onSignal);
  std::set_terminate(&CrashHandler::onTerminate);
  Tempest::setFatalErrorHandler([](const char* message) { CrashHandler::writeReport(message); });
}

void CrashHandler::prepareThread() { Tempest::FatalSignals::prepareThread(); }

void CrashHandler::setGpuName(const char* name) {
  const size_t n = name != nullptr ? ::strnlen(name, sizeof(gpuName) - 1) : 0;
  std::memcpy(gpuName, name, n);
  gpuName[n] = '\0';
}

void CrashHandler::writeReport(const char* name) { writeReport(name, nullptr); }

void CrashHandler::writeReport(const char* name, const void* signalContext) {
  const pid_t self     = Tempest::FatalSignals::currentThreadId();
  pid_t       expected = 0;
  if(!reporter.compare_exchange_strong(expected, self)) {
    if(expected == self)
      return; // asked again while writing: the caller ends the process
    // Another thread is writing its report and will end the process.
    for(;;)
      ::pause();
  }

  // The helpers first (the mesh importer): the report takes seconds, and a helper reading a
  // file that took it over must not go on for them.
  Tempest::HelperProcess::endAllRunning();

  // Last resort against a report that hangs (a lock held by a stopped thread, a
  // pathological stack): the default action of SIGALRM ends the process.
  Tempest::FatalSignals::restoreDefault(SIGALRM);
  ::alarm(WatchdogSeconds);

  // The identifier comes from the name as reported, so one fault has one identifier under
  // whatever home folder it happened.
  redactHome(name != nullptr ? name : "SIGSEGV", homeDir, whatText, sizeof(whatText));
  report.what = whatText;
  computeIdentifier(report.what, report.uniq);
  readOwnExecutable();
  report.stacks.clear();
  report.stacks.captureSelf(signalContext);
  report.stacks.captureOthers(CaptureTimeoutMs);
  report.modules.capture();

  // The report is written under a name the uploader does not take and renamed once complete,
  // so a report cut short by a second fault is never uploaded and then deleted.
  Tempest::SignalSafeFile file;
  FixedText<4096>         path;
  FixedText<4096>         partPath;
  const char*             dir = crashDir().c_str();
  if(dir[0] != '\0' && Tempest::SignalSafeFile::createDirectories(dir)) {
    FixedText<256> fileName;
    fileName << "crash." << report.uniq << ".log";
    path << dir << "/" << fileName.view();
    partPath << path.view() << ".part";
    if(partPath.room() > 0) // not cut
      file = Tempest::SignalSafeFile(partPath.c_str());
  }
  const bool toFile = file.isOpen();
  if(!toFile)
    file = Tempest::SignalSafeFile::borrow(STDERR_FILENO);

  if(!Tempest::ForkedCall::run(&writeWithSymbols, &file, SymbolizeTimeoutMs)) {
    file.rewind();
    writeJson(file, nullptr);
  }
  if(toFile)
    ::rename(partPath.c_str(), path.c_str());
  ::alarm(0);
}

const char* CrashHandler::signalName(int sig, char (&buffer)[16]) {
  switch(sig) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGABRT:
    return "SIGABRT";
  case SIGFPE:
    return "SIGFPE";
  case SIGILL:
    return "SIGILL";
  case SIGBUS:
    return "SIGBUS";
  default:
    break;
  }
  char     digits[16];
  size_t   n = 0;
  unsigned v = sig < 0 ? unsigned(-sig) : unsigned(sig);
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while(v != 0 && n < sizeof(digits));
  size_t len = 0;
  if(sig < 0)
    buffer[len++] = '-';
  while(n > 0 && len < sizeof(buffer) - 1)
    buffer[len++] = digits[--n];
  buffer[len] = '\0';
  return buffer;
}

void CrashHandler::onSignal(int sig, siginfo_t*, void* context) {
  if(reporter.load() == Tempest::FatalSignals::currentThreadId())
    Tempest::FatalSignals::die(sig); // a fault while writing the report
  Tempest::FatalSignals::restoreDefault(sig);
  char name[16];
  writeReport(signalName(sig, name), context);
  Tempest::FatalSignals::die(sig);
}

void CrashHandler::exceptionName(char (&buffer)[128]) {
  FixedText<128> name;
  name << "std::terminate";
  if(std::exception_ptr e = std::current_exception()) {
    auto named = [&](std::string_view kind, const char* what) {
      name.clear();
      name << kind << "(" << (what != nullptr ? what : "") << ")";
    };
    try {
      std::rethrow_exception(e);
    } catch(const std::system_error& ex) {
      named("std::system_error", ex.what());
    } catch(const std::runtime_error& ex) {
      named("std::runtime_error", ex.what());
    } catch(const std::logic_error& ex) {
      named("std::logic_error", ex.what());
    } catch(const std::bad_alloc& ex) {
      named("std::bad_alloc", ex.what());
    } catch(const std::exception& ex) {
      named("std::exception", ex.what());
    } catch(...) {
    }
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
}

void CrashHandler::onTerminate() {
  char name[128];
  exceptionName(name);
  writeReport(name);
  Tempest::FatalSignals::restoreDefault(SIGABRT);
  std::abort();
}
