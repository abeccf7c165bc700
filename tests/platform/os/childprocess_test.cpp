#include "platform/os/process.h"

#include "fakeprogram.h"
#include "tests/childdeadline.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <string>

using namespace Tempest;
namespace fs = std::filesystem;

namespace {

fs::path writeScript(const fs::path& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

pid_t readPid(const fs::path& file) {
  pid_t pid = -1;
  std::ifstream(file) >> pid;
  return pid;
}

// Whether the process already runs `name`. Between its fork and its exec a shell's child still
// has the shell's traps, and a signal the shell's handler takes there is dropped when the child
// resets its traps: only a process past its exec is sure to see a signal sent to it.
bool runs(pid_t pid, const std::string& name) {
  std::string comm;
  std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> comm;
  return comm == name;
}

// Gone, or a zombie waiting for whoever inherited it: either way it no longer runs.
bool stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if(!stat)
    return true;
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The program reads SIGINT and SIGTERM on a thread of its own and blocks them everywhere else.
class TerminationBlocked {
  public:
    TerminationBlocked() {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGINT);
      sigaddset(&set, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &set, &previous);
    }
    ~TerminationBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

  private:
    sigset_t previous;
};

}

TEST(ChildProcess, OutputAndExitStatus) {
  struct Case {
      const char* name;
      std::string body;
      std::string out;
      int         exitCode;
  };
  const Case cases[] = {
      {"answer", "printf 'a b\\n'\nexit 0\n", "a b\n", 0},
      {"status", "printf x\nexit 3\n", "x", 3},
      // More than a pipe holds: read while the child still writes.
      {"long output", "head -c 200000 /dev/zero | tr '\\0' y\n", std::string(200000, 'y'), 0},
      {"killed", "kill -KILL $$\n", "", -1},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir   dir;
    ChildProcess child({writeScript(dir.path, "child", c.body).string()});
    ASSERT_TRUE(child.started());
    {
      const ZorvaTest::KillAtDeadline deadline(child.id());
      child.wait();
      ASSERT_FALSE(deadline.fired()) << "the child did not end";
    }
    EXPECT_TRUE(child.finished());
    EXPECT_EQ(child.result().out, c.out);
    EXPECT_EQ(child.result().exitCode, c.exitCode);
    EXPECT_EQ(child.outputDescriptor(), -1);
  }
}

TEST(ChildProcess, AProgramThatCannotStartCountsAsFinished) {
  ChildProcess child({"/nonexistent/zorva/program"});
  EXPECT_FALSE(child.started());
  EXPECT_TRUE(child.poll());
  child.wait();
}

// A child that never ends is ended with what it started, by SIGTERM although the caller blocks
// it, and reaped: by terminate() or by the destructor.
TEST(ChildProcess, EndingItEndsWhatItStartedAndReapsIt) {
  for(const bool byDestructor : {false, true}) {
    SCOPED_TRACE(byDestructor ? "destructor" : "terminate");
    const TerminationBlocked blocked;
    ScratchDir               dir;
    const auto               script =
        writeScript(dir.path, "never-answers",
                    "trap 'echo TERM > \"" + (dir.path / "term").string() + "\"; exit 0' TERM\n" + "sleep 600 &\n" +
                        "echo $! > \"" + (dir.path / "sleeper").string() + "\"\nwait\n");
    pid_t pid = -1;
    {
      ChildProcess child({script.string()});
      ASSERT_TRUE(child.started());
      pid = child.id();
      ASSERT_TRUE(TestEnv::eventually([&] {
        const pid_t sleeper = readPid(dir.path / "sleeper");
        return sleeper > 0 && runs(sleeper, "sleep");
      }));
      EXPECT_FALSE(child.poll());
      if(!byDestructor) {
        child.terminate();
        EXPECT_TRUE(child.finished());
      }
    }
    EXPECT_TRUE(fs::exists(dir.path / "term")) << "the child never saw SIGTERM";
    EXPECT_EQ(::kill(pid, 0), -1) << "the child was not reaped";
    const pid_t sleeper = readPid(dir.path / "sleeper");
    EXPECT_TRUE(TestEnv::eventually([&] { return stopped(sleeper); })) << "what the child started still runs";
  }
}
