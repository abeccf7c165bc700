/*
 * Forks, runs the function in the child and polls for its exit from the parent until a monotonic
 * deadline. Success needs a normal exit with status 0, so a fault, a failed fork or a timeout
 * gives false. A child that overruns is killed and reaped before run returns, so it leaves no
 * zombie.
 */
#include "platform/os/forkedcall.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

namespace Tempest {

namespace {

int64_t nowMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}

bool ForkedCall::run(void (*fn)(void*), void* context, int timeoutMs) {
  const pid_t pid = ::_Fork();
  if(pid < 0)
    return false;
  if(pid == 0) {
    // A fault in the child must end it at once, not start another crash report.
    for(int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
      ::signal(sig, SIG_DFL);
    // A child forked inside a signal handler inherits the signals blocked there, so the mask is
    // emptied.
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    fn(context);
    ::_exit(0);
  }

  const int64_t deadline = nowMs() + timeoutMs;
  for(;;) {
    int         status = 0;
    const pid_t r      = ::waitpid(pid, &status, WNOHANG);
    if(r == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if(r < 0 && errno != EINTR)
      return false;
    if(nowMs() >= deadline) {
      ::kill(pid, SIGKILL);
      while(::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    timespec ts = {0, 2 * 1000000L};
    ::nanosleep(&ts, nullptr);
  }
}

}
