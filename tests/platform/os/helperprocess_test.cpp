#include "platform/os/process.h"
#include "tests/childdeadline.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>

using Tempest::HelperProcess;

namespace {

// Everything the child wrote, up to the end of its output.
std::string readAll(HelperProcess& child) {
  std::string out;
  char        buf[256];
  for(;;) {
    const ssize_t n = child.read(buf, sizeof buf, 50);
    if(n == 0)
      return out;
    if(n > 0)
      out.append(buf, size_t(n));
  }
}

TEST(HelperProcess, OutputExitAndTheEnvironmentItIsGiven) {
  struct Case {
      const char* script;
      std::string out;
      int         exitCode, signal;
  };
  const Case cases[] = {
      {"printf '%s' \"$ZORVA_HELPER_VALUE\"", "given", 0, 0},
      {"printf x; exit 7", "x", 7, 0},
      {"kill -SEGV $$", "", -1, SIGSEGV},
  };
  ::setenv("ZORVA_HELPER_VALUE", "own", 1);
  for(const Case& c : cases) {
    HelperProcess child({"/bin/sh", "-c", c.script}, {"ZORVA_HELPER_VALUE=given"});
    ASSERT_TRUE(child.started()) << c.script;
    std::optional<HelperProcess::Exit> exit;
    {
      const ZorvaTest::KillAtDeadline deadline(child.id());
      EXPECT_EQ(readAll(child), c.out) << c.script;
      exit = child.reap(-1);
      ASSERT_FALSE(deadline.fired()) << c.script << ": the child did not end";
    }
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->exitCode, c.exitCode) << c.script;
    EXPECT_EQ(exit->signal, c.signal) << c.script;
  }
  ::unsetenv("ZORVA_HELPER_VALUE");
  // A program is named by its path; nothing is looked up.
  EXPECT_FALSE(HelperProcess({"sh", "-c", "true"}).started());
  EXPECT_FALSE(HelperProcess({"/nonexistent/helper"}).started());
}

// Killing it, or destroying it, leaves nothing of the child: not even a zombie.
TEST(HelperProcess, KillingOrDestroyingItReapsTheChild) {
  pid_t pid = 0;
  {
    HelperProcess child({"/bin/sh", "-c", "exec sleep 600"});
    ASSERT_TRUE(child.started());
    pid = child.id();
    EXPECT_TRUE(TestEnv::eventually([&] { return child.residentBytes() > 0; }));
    EXPECT_EQ(child.read(nullptr, 0, 10), -1) << "quiet";
    EXPECT_FALSE(child.reap(10).has_value()) << "still running";
  }
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);

  HelperProcess child({"/bin/sh", "-c", "exec sleep 600"});
  pid = child.id();
  child.kill();
  EXPECT_EQ(child.residentBytes(), 0u);
  EXPECT_EQ(child.reap(0)->signal, SIGKILL);
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

// The child's error output is its own pipe, taken by the caller (cut past its limit), and the
// child is alone in a process group of its own.
TEST(HelperProcess, ItsErrorOutputAndProcessGroupAreItsOwn) {
  HelperProcess child({"/bin/sh", "-c", "printf 'one\\ntwo\\n' >&2; ps -o pgid= -p $$; printf x"});
  ASSERT_TRUE(child.started());
  const std::string out = readAll(child);
  EXPECT_EQ(std::stoi(out), child.id()) << out;
  ASSERT_TRUE(child.reap(60000).has_value());
  EXPECT_EQ(child.takeErrorOutput(), "one\ntwo\n");
  EXPECT_EQ(child.takeErrorOutput(), "");

  // More than is kept: the child is never held by a full pipe, and the text says it was cut.
  HelperProcess loud({"/bin/sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' e >&2; printf done"});
  EXPECT_EQ(readAll(loud), "done");
  ASSERT_TRUE(loud.reap(60000).has_value());
  const std::string said = loud.takeErrorOutput();
  EXPECT_EQ(said.size(), HelperProcess::ErrorOutputBytes + 3);
  EXPECT_TRUE(said.ends_with("eee..."));
}

// A crash handler ends every helper still running, without reaping it; the owner reaps it.
TEST(HelperProcess, EndAllRunningEndsEveryRunningHelper) {
  HelperProcess first({"/bin/sh", "-c", "exec sleep 600"}), second({"/bin/sh", "-c", "exec sleep 600"});
  ASSERT_TRUE(first.started() && second.started());
  HelperProcess::endAllRunning();
  for(HelperProcess* child : {&first, &second}) {
    const auto exit = child->reap(60000);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->signal, SIGKILL);
  }
}

}
