/*
 * Routes chosen signals to one handler on a per-thread alternate stack and lets that handler end
 * the process with the signal's own default action. Handlers hold for the whole process but an
 * alternate stack belongs to one thread, so install prepares just its caller and other threads
 * call prepareThread themselves. die resets the action before it sends the signal again, so the
 * handler is not entered a second time.
 */
#include "platform/os/fatalsignals.h"

#include <cstring>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Tempest {

namespace {

// The calling thread's alternate stack. On destruction the stack that was there before
// (a sanitizer runtime installs its own) is put back, then the memory is released.
class AltStack final {
  public:
    AltStack() {
      void* mem =
          ::mmap(nullptr, FatalSignals::AltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if(mem == MAP_FAILED)
        return;
      stack_t ss;
      ss.ss_sp    = mem;
      ss.ss_size  = FatalSignals::AltStackSize;
      ss.ss_flags = 0;
      if(::sigaltstack(&ss, &previous) != 0) {
        ::munmap(mem, FatalSignals::AltStackSize);
        return;
      }
      memory = mem;
    }
    ~AltStack() {
      if(memory == nullptr)
        return;
      // With no earlier stack to put back, the alternate stack is switched off, since the kernel
      // must stop using this memory before it is unmapped.
      if((previous.ss_flags & SS_DISABLE) != 0 || previous.ss_sp == nullptr) {
        stack_t off;
        std::memset(&off, 0, sizeof(off));
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
      } else {
        ::sigaltstack(&previous, nullptr);
      }
      ::munmap(memory, FatalSignals::AltStackSize);
    }
    AltStack(const AltStack&)            = delete;
    AltStack& operator=(const AltStack&) = delete;

  private:
    void*   memory   = nullptr;
    stack_t previous = {};
};

}

void FatalSignals::install(std::initializer_list<int> signals, Handler handler) {
  prepareThread();
  for(int sig : signals) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = handler;
    sa.sa_flags     = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

// The object is built on a thread's first call, so repeated calls change nothing.
void FatalSignals::prepareThread() { thread_local AltStack stack; }

void FatalSignals::restoreDefault(int sig) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
}

void FatalSignals::die(int sig) {
  restoreDefault(sig);
  // A signal is blocked while its handler runs; without unblocking, the one sent below would stay
  // pending.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), currentThreadId(), sig);
  // Signals whose default is to be ignored, or a kernel that refused the signal.
  ::_exit(128 + sig);
}

pid_t FatalSignals::currentThreadId() { return pid_t(::syscall(SYS_gettid)); }

}
