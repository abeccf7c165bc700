/*
 * Tests finding the module an address belongs to, writing files through plain C paths, and running
 * a function in a forked child under a time limit. Results are checked against independent
 * sources: the linker and dynamic loader for load bases, an ordinary stream for file contents, the
 * clock for the limit. The module map is one static object, captured before it is searched. The
 * last test joins the other two parts by writing a file from inside the forked child.
 */
#include "platform/os/forkedcall.h"
#include "platform/os/modulemap.h"
#include "platform/os/signalsafefile.h"

#include "fakeprogram.h"
#include "tests/eventually.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>

using namespace Tempest;
namespace fs = std::filesystem;

// Defined by the linker at the start of the executable's image: only its address has a meaning,
// its value is not read.
extern "C" const char __executable_start;

namespace {

__attribute__((noinline)) int local(int x) { return x + 1; }

ModuleMap modules; // large: static storage, as in the crash handler

}

TEST(ModuleMap, FindsModulePathAndLoadBase) {
  ASSERT_TRUE(modules.capture());

  const auto* own = modules.find(reinterpret_cast<uintptr_t>(&local));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->path, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(own->base, reinterpret_cast<uintptr_t>(&__executable_start));

  // RTLD_NOLOAD yields a handle only for a library already loaded, so dlclose drops just this
  // reference and the address from dlsym stays mapped.
  void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  const auto* c = modules.find(reinterpret_cast<uintptr_t>(::dlsym(libc, "pthread_attr_init")));
  ::dlclose(libc);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->path.find("libc.so.6"), std::string_view::npos);
  // The code lies in a later mapping than the file's header; the base is the header's.
  Dl_info info = {};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::pthread_attr_init), &info), 0);
  EXPECT_EQ(c->base, reinterpret_cast<uintptr_t>(info.dli_fbase));

  EXPECT_EQ(modules.find(16), nullptr);
}

TEST(SignalSafeFile, CreatesMissingFolders) {
  ScratchDir dir;
  const auto deep = dir.path / "a" / "b" / "c";
  EXPECT_TRUE(SignalSafeFile::createDirectories(deep.c_str()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(SignalSafeFile::createDirectories(deep.c_str()));

  // A regular file in the way is a failure, both as the target itself and as a parent of it.
  std::ofstream(dir.path / "file") << "x";
  EXPECT_FALSE(SignalSafeFile::createDirectories((dir.path / "file").c_str()));
  EXPECT_FALSE(SignalSafeFile::createDirectories((dir.path / "file" / "below").c_str()));
  EXPECT_FALSE(SignalSafeFile::createDirectories(""));

  SignalSafeFile out((deep / "report").c_str());
  ASSERT_TRUE(out.isOpen());
  EXPECT_EQ(out.write("first", 5), 5u);
  // The shorter text has to replace the longer one whole: going back without cutting the file
  // would leave "2ndst".
  EXPECT_TRUE(out.rewind());
  EXPECT_EQ(out.write("2nd", 3), 3u);
  // Read while out is still open, so the bytes must reach the file without waiting for a close.
  std::ifstream in(deep / "report");
  std::string   text;
  in >> text;
  EXPECT_EQ(text, "2nd");
}

TEST(ForkedCall, ReportsWhetherTheChildFinishedInTime) {
  struct Case {
      const char* name;
      void (*fn)(void*);
      bool expected;
  };
  const Case cases[] = {
      {"returns", [](void*) {}, true},
      {"hangs",
       [](void*) {
         // pause() returns after a handled signal, so only the loop makes this child hang for
         // good.
         for(;;)
           ::pause();
       },
       false},
      {"crashes", [](void*) { ::raise(SIGSEGV); }, false},
      {"exits with an error", [](void*) { ::_exit(3); }, false},
  };
  // A call that waited for the hanging child without its limit would never return; one that
  // kills it at the limit returns well within the test's wait.
  for(const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ForkedCall::run(c.fn, nullptr, 300), c.expected) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestEnv::EventuallyDeadline / 2) << c.name;
  }
}

TEST(ForkedCall, ChildWorksOnACopyOfTheProcess) {
  ScratchDir dir;
  const auto path = (dir.path / "out").string();
  // The child sees the parent's memory as it was when forked.
  EXPECT_TRUE(ForkedCall::run(
      [](void* p) {
        SignalSafeFile f(static_cast<const std::string*>(p)->c_str());
        f.write("from child", 10);
      },
      const_cast<std::string*>(&path), 5000));
  std::ifstream in(path);
  std::string   text;
  // A whole line, because >> would stop at the space after "from".
  std::getline(in, text);
  EXPECT_EQ(text, "from child");
}
