#include "paint/import/importerconfinement.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ImporterConfinement {

namespace {

struct FilterDeleter {
    void operator()(void* f) const { seccomp_release(f); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

// Syscalls a read needs whatever their arguments: files read, memory, threads' housekeeping,
// signals' handling, time. The sanitizers' runtimes use the same (mappings, the alternate signal
// stack, /proc reads).
constexpr int Unconditional[] = {
    // Reading what is open, and looking at files and folders.
    SCMP_SYS(read),
    SCMP_SYS(pread64),
    SCMP_SYS(readv),
    SCMP_SYS(preadv),
    SCMP_SYS(preadv2),
    SCMP_SYS(lseek),
    SCMP_SYS(close),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(stat),
    SCMP_SYS(lstat),
    SCMP_SYS(statx),
    SCMP_SYS(access),
    SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(getdents64),
    SCMP_SYS(getcwd),
    SCMP_SYS(fcntl),
    SCMP_SYS(dup),
    SCMP_SYS(dup2),
    SCMP_SYS(dup3),
    SCMP_SYS(fadvise64),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    // Writes: nothing open here can take them but the reply, the error output and pipes of the
    // process's own (the sanitizers test whether memory can be read by writing it to one).
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(pipe),
    SCMP_SYS(pipe2),
    // Memory.
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(brk),
    SCMP_SYS(mincore),
    // Signals and threads' housekeeping.
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(futex),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(get_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(sched_yield),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(arch_prctl),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getppid),
    SCMP_SYS(getuid),
    SCMP_SYS(geteuid),
    SCMP_SYS(getgid),
    SCMP_SYS(getegid),
    SCMP_SYS(getrlimit),
    SCMP_SYS(uname),
    SCMP_SYS(sysinfo),
    SCMP_SYS(getrandom),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    // Time.
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(nanosleep),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(time),
};

// Flags that make an open a write, a creation or a truncation.
constexpr uint64_t WriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

std::string failed(const char* what, int rc) { return std::string(what) + ": " + std::strerror(-rc); }

scmp_arg_cmp argument(unsigned index, scmp_compare op, uint64_t value, uint64_t masked = 0) {
  // A masked comparison takes the mask first and the value second.
  return op == SCMP_CMP_MASKED_EQ ? scmp_arg_cmp{index, op, value, masked} : scmp_arg_cmp{index, op, value, 0};
}

}

void closeInherited() { ::close_range(3, ~0u, 0); }

std::string apply() {
  const Filter filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
  if(!filter)
    return "the filter could not be made";
  void* f  = filter.get();
  int   rc = 0;
  // Every thread, the ones already running too.
  if((rc = seccomp_attr_set(f, SCMP_FLTATR_CTL_TSYNC, 1)) != 0)
    return failed("the filter cannot hold for every thread", rc);
  for(const int call : Unconditional)
    if((rc = seccomp_rule_add(f, SCMP_ACT_ALLOW, call, 0)) != 0)
      return failed("a rule could not be added", rc);
  const pid_t self  = ::getpid();
  const auto  allow = [&](int call, unsigned count, const scmp_arg_cmp* args) {
    if(rc == 0)
      rc = seccomp_rule_add_array(f, SCMP_ACT_ALLOW, call, count, args);
  };
  // Opened read-only; an open of another kind fails as a file without the right would.
  const scmp_arg_cmp readOnlyAt = argument(2, SCMP_CMP_MASKED_EQ, WriteFlags, 0);
  const scmp_arg_cmp readOnly   = argument(1, SCMP_CMP_MASKED_EQ, WriteFlags, 0);
  allow(SCMP_SYS(openat), 1, &readOnlyAt);
  allow(SCMP_SYS(open), 1, &readOnly);
  // Threads, never processes.
  const scmp_arg_cmp thread = argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD);
  allow(SCMP_SYS(clone), 1, &thread);
  // Signals to itself only (raise, abort, the sanitizers' reports).
  const scmp_arg_cmp toSelf = argument(0, SCMP_CMP_EQ, uint64_t(self));
  allow(SCMP_SYS(kill), 1, &toSelf);
  allow(SCMP_SYS(tgkill), 1, &toSelf);
  // The process's settings, but the signal that ends it with the program.
  const scmp_arg_cmp notDeathSignal = argument(0, SCMP_CMP_NE, PR_SET_PDEATHSIG);
  allow(SCMP_SYS(prctl), 1, &notDeathSignal);
  // Limits read, never changed.
  const scmp_arg_cmp readLimit = argument(2, SCMP_CMP_EQ, 0);
  allow(SCMP_SYS(prlimit64), 1, &readLimit);
  if(rc != 0)
    return failed("a rule could not be added", rc);
  // The arguments of clone3 lie in memory the filter cannot see: threads are then made with clone.
  if((rc = seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0)) != 0)
    return failed("a rule could not be added", rc);
  if((rc = seccomp_load(f)) != 0)
    return failed("the filter could not be loaded", rc);
  return {};
}

}
