#pragma once

// Waits on child processes and on the pipes they write, each with a deadline: a child that never
// ends, or a pipe that a stray holder keeps open, fails the test that waits on it, naming what it
// waited for, instead of hanging it until the test runner's limit (and every later test of the
// same binary with it).

#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ZorvaTest {

// Far beyond an honest wait of a sanitizer build on a loaded machine: the bound only turns a
// hang into a failure.
constexpr std::chrono::seconds ChildDeadline{240};

using DeadlineClock = std::chrono::steady_clock;

// The child's wait status once it has ended, waiting at most `limit`; nothing when it still ran
// then, and it is killed (SIGKILL) and reaped, so that no test leaves it behind.
inline std::optional<int> reapWithin(pid_t pid, std::chrono::milliseconds limit = ChildDeadline) {
  const auto end = DeadlineClock::now() + limit;
  for(;;) {
    int         status = 0;
    const pid_t r      = ::waitpid(pid, &status, WNOHANG);
    if(r == pid)
      return status;
    if(r < 0 && errno != EINTR)
      return std::nullopt; // not our child, or reaped already: nothing to wait for
    if(DeadlineClock::now() > end) {
      ::kill(pid, SIGKILL);
      // A killed process ends unless it is inside the kernel; even then it is not waited for
      // past a second deadline.
      const auto killed = DeadlineClock::now() + std::chrono::seconds(10);
      while(::waitpid(pid, &status, WNOHANG) == 0 && DeadlineClock::now() < killed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Appends what `fd` gives to `out` until its end, until `enough(out)` holds, or until `deadline`;
// false at the deadline (or on a read error). The descriptor may be blocking: the reads wait in
// poll(2), never in read(2).
inline bool readWithin(int fd, std::string& out, DeadlineClock::time_point deadline,
                       const std::function<bool(const std::string&)>& enough = {}) {
  char buf[4096];
  for(;;) {
    if(enough && enough(out))
      return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - DeadlineClock::now());
    if(left.count() <= 0)
      return false;
    pollfd    p     = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 1000)));
    if(ready < 0 && errno != EINTR)
      return false;
    if(ready <= 0)
      continue;
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    if(n == 0)
      return true;
    if(n < 0) {
      if(errno == EINTR || errno == EAGAIN)
        continue;
      return false;
    }
    out.append(buf, size_t(n));
  }
}

// A program's standard output (its error output is discarded), the program bounded by `limit`:
// `finished` is false when it had not ended by then, and its whole process group was ended.
struct ChildRun {
    bool        finished = false;
    int         exitCode = -1; // -1 when a signal ended it
    std::string out;
};
inline ChildRun runWithin(const std::vector<std::string>& argv, std::chrono::milliseconds limit = ChildDeadline) {
  const auto            end = DeadlineClock::now() + limit;
  Tempest::ChildProcess child(argv);
  ChildRun              run;
  while(!child.poll()) {
    if(DeadlineClock::now() > end) {
      child.terminate();
      run.out = child.result().out;
      return run;
    }
    // Woken by output; the time-out notices a child whose output something it started holds.
    pollfd p = {child.outputDescriptor(), POLLIN, 0};
    ::poll(&p, p.fd >= 0 ? 1 : 0, 50);
  }
  run.finished = true;
  run.exitCode = child.result().exitCode;
  run.out      = child.result().out;
  return run;
}
inline ChildRun shellWithin(const std::string& command, std::chrono::milliseconds limit = ChildDeadline) {
  return runWithin({"/bin/sh", "-c", command}, limit);
}

// For a test that calls a blocking wait of the code under test on a child (a read to the end of
// its output, a reap without a time-out): the child is killed (SIGKILL) if the guard still lives
// at the deadline, so that the wait returns and the test fails on fired() instead of hanging.
class KillAtDeadline {
  public:
    explicit KillAtDeadline(pid_t pid, std::chrono::milliseconds limit = ChildDeadline)
      : watcher([this, pid, limit] {
          std::unique_lock<std::mutex> g(lock);
          if(!cancel.wait_for(g, limit, [this] { return cancelled; })) {
            killed = true;
            ::kill(pid, SIGKILL);
          }
        }) {}
    ~KillAtDeadline() {
      {
        std::lock_guard<std::mutex> g(lock);
        cancelled = true;
      }
      cancel.notify_all();
      watcher.join();
    }
    KillAtDeadline(const KillAtDeadline&)            = delete;
    KillAtDeadline& operator=(const KillAtDeadline&) = delete;

    bool fired() const { return killed.load(); }

  private:
    std::mutex              lock;
    std::condition_variable cancel;
    bool                    cancelled = false;
    std::atomic<bool>       killed{false};
    std::thread             watcher;
};

// The output of a shell command for a test that checks it; a command that does not end within
// the deadline fails the test, naming it.
inline std::string shellOutput(const std::string& command, std::chrono::milliseconds limit = ChildDeadline) {
  ChildRun run = shellWithin(command, limit);
  if(!run.finished)
    ADD_FAILURE() << "the command did not end within " << limit.count() << " ms and was ended: " << command;
  return std::move(run.out);
}

}
