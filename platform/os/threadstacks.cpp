#include "platform/os/threadstacks.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace Tempest {

// The capture in progress, reached by the handler of the capture signal.
struct CaptureRequest {
    static std::atomic<ThreadStacks*> active;
    static void                       onCapture(int sig, siginfo_t* info, void* context);
};

std::atomic<ThreadStacks*> CaptureRequest::active{nullptr};

namespace {

pid_t currentTid() { return pid_t(::syscall(SYS_gettid)); }

uintptr_t instructionOf(const void* signalContext) {
#if defined(__x86_64__)
  return uintptr_t(static_cast<const ucontext_t*>(signalContext)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(static_cast<const ucontext_t*>(signalContext)->uc_mcontext.pc);
#else
  (void)signalContext;
  return 0;
#endif
}

// Walks the calling thread's stack into the slot and drops the frames above firstFrame
// (the unwinder's own, a signal handler's) when firstFrame is found among them.
__attribute__((noinline)) void walk(ThreadStacks::Stack& s, uintptr_t firstFrame) {
  int n = ::backtrace(s.frames, int(ThreadStacks::MaxFrames));
  if(n < 0)
    n = 0;
  for(int i = 0; i < n; ++i)
    if(uintptr_t(s.frames[i]) == firstFrame) {
      std::memmove(s.frames, s.frames + i, size_t(n - i) * sizeof(void*));
      n -= i;
      break;
    }
  s.count = uint32_t(n);
}

int64_t nowMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
  timespec ts = {0, long(ms) * 1000000L};
  ::nanosleep(&ts, nullptr);
}

struct LinuxDirent64 {
    uint64_t       d_ino;
    int64_t        d_off;
    unsigned short d_reclen;
    unsigned char  d_type;
    char           d_name[1];
};

bool parseTid(const char* name, pid_t& tid) {
  if(*name == '\0')
    return false;
  long v = 0;
  for(; *name != '\0'; ++name) {
    if(*name < '0' || *name > '9')
      return false;
    v = v * 10 + (*name - '0');
  }
  tid = pid_t(v);
  return v > 0;
}

}

void CaptureRequest::onCapture(int, siginfo_t*, void* context) {
  const int     savedErrno = errno;
  ThreadStacks* req        = active.load(std::memory_order_acquire);
  if(req != nullptr) {
    const pid_t self = currentTid();
    for(size_t i = 0; i < req->used; ++i) {
      if(req->stacks[i].tid != self)
        continue;
      int expected = ThreadStacks::Requested;
      if(req->state[i].compare_exchange_strong(expected, ThreadStacks::Capturing, std::memory_order_acq_rel)) {
        walk(req->stacks[i], instructionOf(context));
        req->state[i].store(ThreadStacks::Done, std::memory_order_release);
      }
      break;
    }
  }
  errno = savedErrno;
}

int ThreadStacks::captureSignal() { return SIGRTMIN + 7; }

void ThreadStacks::install() {
  // backtrace() loads the unwinder library on first use, which allocates.
  void* warm[4];
  ::backtrace(warm, 4);

  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = CaptureRequest::onCapture;
  sa.sa_flags     = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(captureSignal(), &sa, nullptr);
}

void ThreadStacks::clear() {
  CaptureRequest::active.store(nullptr, std::memory_order_release);
  used = 0;
}

void ThreadStacks::captureSelf(const void* signalContext) {
  if(used >= MaxThreads)
    return;
  Stack& s = stacks[used];
  s.tid    = currentTid();
  // Without a signal the walk starts in the function that asked for it.
  walk(s, signalContext != nullptr ? instructionOf(signalContext) : uintptr_t(__builtin_return_address(0)));
  state[used].store(Done, std::memory_order_relaxed);
  ++used;
}

void ThreadStacks::captureOthers(int timeoutMs) {
  const pid_t  self  = currentTid();
  const pid_t  pid   = ::getpid();
  const size_t first = used;

  // Reserve a slot per thread first, so every handler finds its own.
  int fd;
  do {
    fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while(fd < 0 && errno == EINTR);
  if(fd < 0)
    return;
  alignas(8) char buf[4096];
  for(;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof(buf));
    if(n <= 0)
      break;
    for(long off = 0; off < n;) {
      auto  d   = reinterpret_cast<const LinuxDirent64*>(buf + off);
      pid_t tid = 0;
      if(parseTid(d->d_name, tid) && tid != self && used < MaxThreads) {
        stacks[used].tid   = tid;
        stacks[used].count = 0;
        state[used].store(Requested, std::memory_order_relaxed);
        ++used;
      }
      off += d->d_reclen;
    }
  }
  ::close(fd);

  CaptureRequest::active.store(this, std::memory_order_release);
  for(size_t i = first; i < used; ++i)
    if(::syscall(SYS_tgkill, pid, stacks[i].tid, captureSignal()) != 0)
      state[i].store(Gone, std::memory_order_release); // the thread has ended meanwhile

  const int64_t deadline = nowMs() + timeoutMs;
  for(;;) {
    bool pending = false;
    for(size_t i = first; i < used; ++i) {
      const int st = state[i].load(std::memory_order_acquire);
      pending      = pending || st == Requested || st == Capturing;
    }
    if(!pending || nowMs() >= deadline)
      break;
    sleepMs(1);
  }

  // A thread that has not started its walk must not start it any more. One caught in the
  // middle finishes into its own slot, which is read only once it is done.
  for(size_t i = first; i < used; ++i) {
    int expected = Requested;
    state[i].compare_exchange_strong(expected, Abandoned, std::memory_order_acq_rel);
  }
}

ThreadStacks::Outcome ThreadStacks::outcome(size_t i) const {
  const int st = state[i].load(std::memory_order_acquire);
  if(st == Gone)
    return Outcome::Gone;
  return (st == Done && stacks[i].count > 0) ? Outcome::Captured : Outcome::NoAnswer;
}

}
