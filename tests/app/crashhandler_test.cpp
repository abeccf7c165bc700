/*
 * Crashes child processes in many ways and checks the JSON report each one leaves behind, along
 * with the helpers that name signals and exceptions and shorten the home folder. In the fixture
 * tests, parent and child run the same test body: the child sets itself up with startChild and
 * dies inside its EXPECT_EXIT, while the parent waits, reads the report with takeReport and checks
 * it. The shared folder travels in an environment variable, and inChild keeps the checks and the
 * clean-up in the parent.
 */
#include "app/crashhandler.h"
#include "app/environment.h"
#include "tests/app/tempdir.h"
#include "tests/textshape.h"

#include <cstring>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// Supplied by the linker at the start of the executable's image. Only its address means anything;
// the value is not read.
extern "C" const char __executable_start;

namespace {

// The crashing code runs in a fresh process started by the death-test machinery (the
// "threadsafe" style re-executes this binary), so every run gets its own load address.
// Parent and child agree on the folder through the environment.
constexpr const char* RootVariable = "ZORVA_CRASH_TEST_ROOT";

// A child skips the EXPECT_EXIT statements that are not its own and goes on through the body until
// it reaches the one it was started for. Code between them therefore runs in the child too unless
// inChild guards it.
class CrashReports : public ::testing::Test {
  protected:
    void SetUp() override {
      GTEST_FLAG_SET(death_test_style, "threadsafe");
      // The variable is already set only in a re-executed child, which inherits it from the
      // parent. That makes it both the folder's address and the sign of being the child.
      if(const char* r = std::getenv(RootVariable)) {
        root    = r;
        inChild = true;
        return;
      }
      // Only the parent makes (and removes) the folder; the child finds it in the environment.
      tmp.emplace();
      root = tmp->path();
      ::setenv(RootVariable, root.c_str(), 1);
    }
    // A child that got this far must leave the folder alone, since the parent still reads the
    // report from it.
    void TearDown() override {
      if(inChild)
        return;
      ::unsetenv(RootVariable);
      tmp.reset();
    }

    fs::path crashFolder() const { return root / "ZorvaMaterials" / "crash"; }

    std::vector<fs::path> reports() const {
      std::vector<fs::path> out;
      std::error_code       ec;
      // With an error code, a missing or unreadable folder gives an empty range instead of an
      // exception, so "no crash folder" reads as "no reports".
      for(const auto& e : fs::directory_iterator(crashFolder(), ec))
        out.push_back(e.path());
      return out;
    }

    // The one report of the last crash, parsed; removed so the next run starts clean.
    rapidjson::Document takeReport(fs::path* name = nullptr) {
      rapidjson::Document doc;
      const auto          all = reports();
      // EXPECT rather than ASSERT, because ASSERT needs a function returning void. When there is
      // no report the document stays null, and the callers' ASSERT_TRUE(doc.IsObject()) stops them
      // before they index into it.
      EXPECT_EQ(all.size(), 1u);
      if(all.empty())
        return doc;
      std::ifstream     in(all.front());
      std::stringstream text;
      text << in.rdbuf();
      // Parse copies the strings into the document, so the temporary text may go away afterwards.
      doc.Parse(text.str().c_str());
      EXPECT_FALSE(doc.HasParseError()) << text.str();
      if(name != nullptr)
        *name = all.front().filename();
      fs::remove(all.front());
      return doc;
    }

    std::optional<TempDir> tmp;
    fs::path               root;
    bool                   inChild = false;
};

// Per-user folders below the test's folder, then the handler, as main does it.
void startChild() {
  ::setenv("XDG_DATA_HOME", std::getenv(RootVariable), 1);
  initEnvironment();
  CrashHandler::install();
}

// Volatile, so the compiler cannot work out the bad address or the zero divisor in advance and
// fold or drop the crash. The callers store results back into it to keep the calls alive.
volatile int zero = 0;

// Not inlined, so that the faulting instruction lies within this function's own addresses, and not
// instrumented, so that the hardware fault itself reaches the handler rather than a sanitizer's
// check. Address 16 lies in the first page, which is normally unmapped.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeToBadAddress() {
  *reinterpret_cast<volatile int*>(uintptr_t(16) + uintptr_t(zero)) = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) int divideByZero() { return 10 / zero; }

// Never set to true; being volatile, it keeps the compiler from assuming that the recursion has no
// end.
volatile bool stopRecursion = false;

// Each call takes at least 512 bytes of stack. Reading pad after the inner call returns keeps the
// compiler from turning the recursion into a loop, which would never overflow.
__attribute__((noinline, no_sanitize("address", "undefined"))) int recurseForever(int depth) {
  volatile char pad[512];
  pad[0] = char(depth);
  if(stopRecursion)
    return pad[0];
  return recurseForever(depth + 1) + pad[0];
}

__attribute__((noinline)) void throwRuntimeError() { throw std::runtime_error("mesh import failed"); }

// An exception leaving a noexcept function goes straight to std::terminate, past gtest's
// own handlers, as one escaping main's event loop would.
__attribute__((noinline)) void callWithoutExceptions() noexcept { throwRuntimeError(); }

// Subtracting the start of the image removes the load address, so the result can be compared
// between processes.
uintptr_t offsetInExecutable(const void* fn) {
  return reinterpret_cast<uintptr_t>(fn) - reinterpret_cast<uintptr_t>(&__executable_start);
}

// The child is the same binary, so the path read in the parent also fits the frames the child
// wrote.
std::string ownExecutable() { return fs::read_symlink("/proc/self/exe").string(); }

// A thread without a "stack" key gives an empty list, which lets the callers test for a missing
// stack without indexing into an absent member.
std::vector<std::string> frames(const rapidjson::Value& thread) {
  std::vector<std::string> out;
  if(thread.IsObject() && thread.HasMember("stack"))
    for(const auto& f : thread["stack"].GetArray())
      out.emplace_back(f.GetString());
  return out;
}

// The frames of this executable, "path : 16 hex digits", as offsets.
std::vector<uint64_t> ownOffsets(const rapidjson::Value& thread) {
  const std::string     prefix = ownExecutable() + " : ";
  std::vector<uint64_t> out;
  for(const auto& f : frames(thread)) {
    // substr throws when its start lies past the end, so the start is limited for frames shorter
    // than the prefix. Such a frame then fails starts_with.
    const std::string_view offset = std::string_view(f).substr(std::min(f.size(), prefix.size()));
    if(f.starts_with(prefix) && TextShape::isHex(offset, 16, true))
      out.push_back(std::stoull(std::string(offset), nullptr, 16));
  }
  return out;
}

}

// The same error in two processes must give the same "uniq" value and file name, and a different
// text must give another one. The GPU name is longer than the report keeps, to show that it is cut
// to 63 characters.
TEST_F(CrashReports, FatalErrorWritesTheReportAndTheSameNameEveryRun) {
  fs::path              names[2];
  std::vector<uint64_t> offsets[2];
  for(int run = 0; run < 2; ++run) {
    EXPECT_EXIT(
        {
          startChild();
          CrashHandler::setGpuName("Software Rasterizer With A Name Longer Than Sixty-Three Characters Indeed");
          fatalError("unreachable");
        },
        ::testing::KilledBySignal(SIGABRT), "");
    // The child runs the test body up to its own death test; only the parent checks.
    if(inChild)
      continue;
    const auto doc = takeReport(&names[run]);
    ASSERT_TRUE(doc.IsObject());

    // Keys in their order, and their values.
    const char* keys[] = {"uniq", "what", "build", "gpu", "crash"};
    size_t      k      = 0;
    // Walks the members in the order they were written, since a lookup by name would not notice a
    // changed order.
    for(auto m = doc.MemberBegin(); m != doc.MemberEnd(); ++m, ++k)
      ASSERT_STREQ(m->name.GetString(), keys[k]);
    EXPECT_EQ(k, 5u);
    EXPECT_TRUE(TextShape::isHex(doc["uniq"].GetString(), 32, true));
    EXPECT_EQ(names[run], fs::path(std::string("crash.") + doc["uniq"].GetString() + ".log"));
    EXPECT_STREQ(doc["what"].GetString(), "unreachable");
    EXPECT_EQ(doc["build"].GetUint(), 51u);
    EXPECT_EQ(std::string(doc["gpu"].GetString()),
              std::string("Software Rasterizer With A Name Longer Than Sixty-Three Characters Indeed").substr(0, 63));

    const auto& writer = doc["crash"][0];
    EXPECT_TRUE(TextShape::isHex(writer["process"].GetString(), 16, true));
    EXPECT_TRUE(TextShape::isHex(writer["thread"].GetString(), 16, true));
    offsets[run] = ownOffsets(writer);
    EXPECT_GE(offsets[run].size(), 3u) << "frames of fatalError, the test body and the test runner";
  }
  if(!inChild) {
    EXPECT_EQ(names[0], names[1]);
    // The executable is loaded at another address each run; its frames read the same.
    EXPECT_EQ(offsets[0], offsets[1]);
  }

  // Only the text differs from the runs above, so a name that ignored it would come out equal.
  EXPECT_EXIT(
      {
        startChild();
        fatalError("invalid params");
      },
      ::testing::KilledBySignal(SIGABRT), "");
  if(inChild)
    return;
  fs::path other;
  takeReport(&other);
  EXPECT_NE(other, names[0]);
}

// The child has to die by the original signal, so the handler may not swallow it or replace it
// with another after writing the report.
TEST_F(CrashReports, SignalsAreNamedAndTheFaultingFunctionComesFirst) {
  struct Case {
      const char* name;
      int         sig;
      void (*crash)();
      const void* faulting; // the function the first frame lies in, if known
  };
  const Case cases[] = {
      {"SIGSEGV", SIGSEGV, [] { writeToBadAddress(); }, reinterpret_cast<const void*>(&writeToBadAddress)},
      {"SIGFPE", SIGFPE, [] { zero = divideByZero(); }, reinterpret_cast<const void*>(&divideByZero)},
      {"SIGABRT", SIGABRT, [] { std::abort(); }, nullptr},
      {"SIGSEGV", SIGSEGV, [] { zero = recurseForever(0); }, reinterpret_cast<const void*>(&recurseForever)},
      // A stack overflow on a worker thread: the report starts with that thread.
      {"SIGSEGV", SIGSEGV,
       [] {
         std::thread worker([] {
           // Comes before the recursion because a handler cannot run on an exhausted stack, and an
           // alternate signal stack belongs to one thread only.
           CrashHandler::prepareThread();
           zero = recurseForever(0);
         });
         worker.join();
       },
       reinterpret_cast<const void*>(&recurseForever)},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          startChild();
          c.crash();
        },
        ::testing::KilledBySignal(c.sig), "");
    // Goes on instead of returning: a child started for a later case must still loop forward to
    // its own EXPECT_EXIT.
    if(inChild)
      continue;
    const auto doc = takeReport();
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["what"].GetString(), c.name);
    const auto& writer = doc["crash"][0];
    ASSERT_FALSE(frames(writer).empty());
    if(c.faulting != nullptr) {
      // Frames of other modules are dropped here, so this is the first frame within the
      // executable, not necessarily the first of the whole stack.
      const auto own = ownOffsets(writer);
      ASSERT_FALSE(own.empty());
      const uint64_t start = offsetInExecutable(c.faulting);
      EXPECT_GE(own.front(), start) << frames(writer).front();
      // The offset must fall within 256 bytes of the function's start: for a start of 0x1000,
      // 0x1000 to 0x10ff pass. A crash function that grows beyond that could fail here although
      // the report is right.
      EXPECT_LT(own.front(), start + 256) << frames(writer).front();
    }
  }
}

TEST(CrashHandler, ExceptionsAreNamedByKindAndMessage) {
  struct Case {
      void (*raise)();
      std::string expected;
  };
  // A system_error keeps its own name although it derives from runtime_error, while out_of_range
  // appears as its base logic_error, and a thrown int has no message to show. In the last case the
  // prefix "std::runtime_error(" takes 19 of the 127 characters that fit before the NUL, leaving
  // 108 for the message and none for the closing parenthesis.
  const Case cases[] = {
      {[] { throw std::runtime_error("disk full"); }, "std::runtime_error(disk full)"},
      {[] { throw std::system_error(std::make_error_code(std::errc::io_error), "save"); },
       std::string("std::system_error(") + std::system_error(std::make_error_code(std::errc::io_error), "save").what() +
           std::string(")")},
      {[] { throw std::out_of_range("index 7"); }, "std::logic_error(index 7)"},
      {[] { throw std::bad_alloc(); }, "std::bad_alloc(std::bad_alloc)"},
      {[] { throw std::bad_cast(); }, "std::exception(std::bad_cast)"},
      {[] { throw 42; }, "std::terminate"},
      {[] { throw std::runtime_error(std::string(300, 'x')); }, "std::runtime_error(" + std::string(127 - 19, 'x')},
  };
  for(const auto& c : cases) {
    char name[128];
    try {
      c.raise();
    } catch(...) {
      // Takes no exception argument, so it has to be called inside the catch block, where the
      // exception is still the current one.
      CrashHandler::exceptionName(name);
    }
    EXPECT_EQ(std::string(name), c.expected);
  }
  // Outside a catch block there is no current exception, which must read the same as one of
  // unknown type.
  char none[128];
  CrashHandler::exceptionName(none);
  EXPECT_STREQ(none, "std::terminate");
}

// The signals without a name here come out as their decimal number, written into the caller's
// buffer.
TEST(CrashHandler, SignalNames) {
  const std::pair<int, const char*> cases[] = {
      {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
      {SIGBUS, "SIGBUS"},   {SIGTERM, "15"},      {64, "64"},
  };
  for(const auto& [sig, name] : cases) {
    char buffer[16];
    EXPECT_STREQ(CrashHandler::signalName(sig, buffer), name);
  }
}

// std::terminate ends in abort, hence SIGABRT, yet the report must name the exception and not the
// signal.
TEST_F(CrashReports, EscapingExceptionIsReported) {
  EXPECT_EXIT(
      {
        startChild();
        callWithoutExceptions();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  if(inChild)
    return;
  const auto doc = takeReport();
  ASSERT_TRUE(doc.IsObject());
  EXPECT_STREQ(doc["what"].GetString(), "std::runtime_error(mesh import failed)");
}

// One thread waits normally and shows its stack; one blocks every signal and cannot be
// asked for its stack: it is listed without keys, and the report does not wait forever.
TEST_F(CrashReports, EveryThreadIsListed) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        startChild();
        std::mutex              m;
        std::condition_variable cv;
        int                     ready = 0;
        std::thread             waiting([&] {
          // The lock is held from before the count until cv.wait releases it. The main thread
          // needs the same lock to see ready == 2, so by then this thread is already waiting.
          std::unique_lock<std::mutex> lock(m);
          ++ready;
          cv.notify_all();
          // The condition is never true, so a spurious wake-up cannot end the thread.
          cv.wait(lock, [] { return false; });
        });
        std::thread             deaf([&] {
          // Signals are blocked before the thread counts itself ready; the other way round, the
          // report could start while it still answers.
          sigset_t all;
          sigfillset(&all);
          pthread_sigmask(SIG_BLOCK, &all, nullptr);
          {
            std::lock_guard<std::mutex> lock(m);
            ++ready;
          }
          cv.notify_all();
          for(;;)
            ::pause();
        });
        {
          std::unique_lock<std::mutex> lock(m);
          cv.wait(lock, [&] { return ready == 2; });
        }
        fatalError("unreachable");
      },
      ::testing::KilledBySignal(SIGABRT), "");
  if(inChild)
    return;
  // Finishing under the watchdog's limit shows that the report completed by itself despite the
  // thread that cannot answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(CrashHandler::WatchdogSeconds));

  const auto doc = takeReport();
  ASSERT_TRUE(doc.IsObject());
  const auto& threads = doc["crash"];
  // The crashing thread comes first, then the waiting and the deaf one. The order of those two is
  // not fixed, so the loop below counts them by kind.
  ASSERT_EQ(threads.Size(), 3u);
  EXPECT_FALSE(frames(threads[0]).empty());
  int withStack = 0, empty = 0;
  for(size_t i = 1; i < threads.Size(); ++i) {
    if(threads[i].MemberCount() == 0)
      ++empty;
    else if(!frames(threads[i]).empty())
      ++withStack;
  }
  EXPECT_EQ(withStack, 1);
  EXPECT_EQ(empty, 1);
  // If the deaf thread happens to be second it has no "thread" key to read, so an empty string
  // stands in for it.
  EXPECT_STRNE(threads[0]["thread"].GetString(), threads[1].MemberCount() ? threads[1]["thread"].GetString() : "");
}

// No report file can be made in either case, so the check is the pattern given to EXPECT_EXIT,
// which is matched against what the child wrote to stderr.
TEST_F(CrashReports, WithoutAWritableCrashFolderTheReportGoesToStderr) {
  struct Case {
      const char* name;
      void (*prepare)(const fs::path& root);
  };
  const Case cases[] = {
      {"crash folder is a file",
       [](const fs::path& root) {
         fs::create_directories(root / "ZorvaMaterials");
         std::ofstream(root / "ZorvaMaterials" / "crash") << "not a folder";
       }},
      {"no per-user folder", [](const fs::path&) {}},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The parent prepares the folder before the child starts; the child runs the same loop and
    // must not do it again.
    if(!inChild)
      c.prepare(root);
    const bool noUserFolder = std::string(c.name) == "no per-user folder";
    const auto start        = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          if(noUserFolder) {
            ::unsetenv("HOME");
            ::unsetenv("XDG_DATA_HOME");
            // Both variables are gone before the environment is set up. startChild cannot be used
            // here because it would set XDG_DATA_HOME again.
            initEnvironment();
            CrashHandler::install();
          } else {
            startChild();
          }
          fatalError("unreachable");
        },
        ::testing::KilledBySignal(SIGABRT), "\"what\":\"unreachable\"");
    if(inChild)
      continue;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(CrashHandler::WatchdogSeconds));
    // Confirms that no crash folder came into being, neither in place of the file nor after the
    // run without a user folder.
    EXPECT_FALSE(fs::is_directory(crashFolder()));
  }
}

// Ending by SIGSEGV rather than by the SIGABRT of fatalError shows that the second fault killed
// the process. No half-written report may remain in the folder.
TEST_F(CrashReports, FaultWhileWritingEndsTheProcessAtOnce) {
  // The report's name is read while the report is written: a bad one faults inside the writer.
  EXPECT_EXIT(
      {
        startChild();
        fatalError(reinterpret_cast<const char*>(uintptr_t(16) + uintptr_t(zero)));
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  if(inChild)
    return;
  EXPECT_TRUE(reports().empty());
}

TEST(CrashHandler, TheHomeFolderIsWrittenAsATilde) {
  struct Case {
      const char* text;
      const char* home;
      const char* expected;
  };
  // The home path is replaced wherever it occurs in the text, more than once if needed, but not
  // where a longer folder name merely begins with it. An empty home leaves the text unchanged.
  const Case cases[] = {
      {"/home/ann/bin/zorva-materials", "/home/ann", "~/bin/zorva-materials"},
      {"std::runtime_error(unable to open \"/home/ann/M/sphere.dmat\")", "/home/ann",
       "std::runtime_error(unable to open \"~/M/sphere.dmat\")"},
      {"copy /home/ann/a to /home/ann/b", "/home/ann", "copy ~/a to ~/b"},
      {"/home/ann", "/home/ann", "~"},
      {"/home/anna/x", "/home/ann", "/home/anna/x"}, // another user's folder
      {"/usr/lib/libvulkan.so.1", "/home/ann", "/usr/lib/libvulkan.so.1"},
      {"/home/ann/x", "", "/home/ann/x"},
  };
  for(const auto& c : cases) {
    char         out[128];
    const size_t n = CrashHandler::redactHome(c.text, c.home, out, sizeof(out));
    EXPECT_STREQ(out, c.expected) << c.text;
    // The returned length does not count the terminating NUL.
    EXPECT_EQ(n, std::strlen(c.expected));
  }
  // The full result "~/long" has six characters; four bytes hold three of them and the NUL.
  char small[4];
  CrashHandler::redactHome("/home/ann/long", "/home/ann", small, sizeof(small));
  EXPECT_STREQ(small, "~/l") << "cut to the buffer, NUL-terminated";
}

__attribute__((noinline)) void throwHomePath() {
  throw std::runtime_error("unable to read /home/zorva-test-user/P/P.rpro");
}
// As with callWithoutExceptions, noexcept sends the exception straight to std::terminate, before
// gtest can catch it.
__attribute__((noinline)) void throwHomePathWithoutExceptions() noexcept { throwHomePath(); }

// HOME is changed only in the child and before startChild, so the whole set-up already sees the
// test's home folder. The path in the exception lies below it and must be shortened in the report.
TEST_F(CrashReports, AnExceptionTextUnderTheHomeFolderLeavesItOut) {
  EXPECT_EXIT(
      {
        ::setenv("HOME", "/home/zorva-test-user", 1);
        startChild();
        throwHomePathWithoutExceptions();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  if(inChild)
    return;
  const auto doc = takeReport();
  ASSERT_TRUE(doc.IsObject());
  EXPECT_STREQ(doc["what"].GetString(), "std::runtime_error(unable to read ~/P/P.rpro)");
}
