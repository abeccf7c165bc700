// The deadlines the tests put on their children and pipes: each way a wait can hang ends at its
// deadline with the child gone, instead of holding the test.
#include "tests/childdeadline.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;
using ZorvaTest::DeadlineClock;

namespace {

bool gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// Not running: gone, or ended and waiting for whoever reaps it.
bool stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string   pidField, name, state;
  return !(stat >> pidField >> name >> state) || state == "Z";
}

pid_t startSleeper() {
  const pid_t pid = ::fork();
  if(pid == 0) {
    ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

}

TEST(ChildDeadline, AChildThatNeverEndsIsKilledAtTheDeadline) {
  const pid_t pid = startSleeper();
  ASSERT_GT(pid, 0);
  const auto start = DeadlineClock::now();
  EXPECT_FALSE(ZorvaTest::reapWithin(pid, 300ms).has_value()) << "a child still running is not reported as ended";
  EXPECT_LT(DeadlineClock::now() - start, 30s);
  EXPECT_TRUE(gone(pid)) << "the child was left behind";

  const pid_t quick = ::fork();
  if(quick == 0)
    ::_exit(3);
  const auto status = ZorvaTest::reapWithin(quick, 30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 3);
}

TEST(ChildDeadline, APipeHeldOpenEndsItsReadAtTheDeadline) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  std::string got;
  EXPECT_FALSE(ZorvaTest::readWithin(fds[0], got, DeadlineClock::now() + 300ms)) << "the writer never closed it";
  EXPECT_EQ(got, "ab");
  EXPECT_TRUE(ZorvaTest::readWithin(fds[0], got, DeadlineClock::now() + 30s, [](const std::string&) { return true; }));
  ::close(fds[1]);
  EXPECT_TRUE(ZorvaTest::readWithin(fds[0], got, DeadlineClock::now() + 30s)) << "the end of the pipe";
  ::close(fds[0]);
}

// A command that never ends, and one whose child keeps its output open after it ended.
TEST(ChildDeadline, ACommandIsEndedAtTheDeadlineWithWhatItStarted) {
  struct Case {
      const char* command;
      bool        finished;
      std::string out;
  } const cases[] = {
      {"printf done; exit 4", true, "done"},
      {"printf started; exec sleep 600", false, "started"},
      {"printf started; sleep 600 & echo $! > \"$ZORVA_DEADLINE_PID\"; wait", false, "started"},
      // Ended, though what it started (for a moment) still holds its output.
      {"printf left; sleep 3 &", true, "left"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string pidFile = ::testing::TempDir() + "childdeadline-" + std::to_string(::getpid());
    ::unlink(pidFile.c_str());
    ::setenv("ZORVA_DEADLINE_PID", pidFile.c_str(), 1);
    const auto                start = DeadlineClock::now();
    const ZorvaTest::ChildRun run   = ZorvaTest::shellWithin(c.command, 1s);
    EXPECT_LT(DeadlineClock::now() - start, 30s);
    EXPECT_EQ(run.finished, c.finished);
    EXPECT_EQ(run.out, c.out);
    if(run.finished && c.out == "done") {
      EXPECT_EQ(run.exitCode, 4);
    }
    FILE* f = std::fopen(pidFile.c_str(), "r");
    if(f != nullptr) {
      int sleeper = 0;
      EXPECT_EQ(std::fscanf(f, "%d", &sleeper), 1);
      std::fclose(f);
      EXPECT_TRUE(TestEnv::eventually([&] { return stopped(sleeper); })) << "what the command started still runs";
    }
  }
  ::unsetenv("ZORVA_DEADLINE_PID");
}

// A blocking wait of the code under test returns once the guard kills its child.
TEST(ChildDeadline, AGuardKillsTheChildABlockingWaitHangsOn) {
  const pid_t pid = startSleeper();
  ASSERT_GT(pid, 0);
  int status = 0;
  {
    const ZorvaTest::KillAtDeadline guard(pid, 300ms);
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(guard.fired());
  }
  EXPECT_TRUE(WIFSIGNALED(status));

  const pid_t quick = ::fork();
  if(quick == 0)
    ::_exit(0);
  const ZorvaTest::KillAtDeadline guard(quick, 30s);
  EXPECT_EQ(::waitpid(quick, &status, 0), quick);
  EXPECT_FALSE(guard.fired());
}
