#include "paint/import/importerconfinement.h"

#include "paint/import/importerreadlimit.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <sched.h>
#include <seccomp.h>
#include <stdexcept>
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
constexpr uint64_t WriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);

// The commands of fcntl a read needs: descriptors' flags and copies. Setting the status flags
// is allowed without O_ASYNC only; every other command (a descriptor's owner and signal, leases,
// notifications, locks) is refused.
constexpr int ReadingFcntl[] = {F_GETFD, F_SETFD, F_GETFL, F_DUPFD, F_DUPFD_CLOEXEC};

// The prctl options the process may still use: reading its own settings. The parent-death signal
// is never set, nor anything else changed.
constexpr int ReadingPrctl[] = {PR_GET_DUMPABLE, PR_GET_NAME, PR_GET_PDEATHSIG, PR_GET_NO_NEW_PRIVS, PR_GET_SECCOMP};

std::string failed(const char* what, int rc) { return std::string(what) + ": " + std::strerror(-rc); }

// An argument the kernel reads as an int is compared on its low 32 bits, as the kernel reads it,
// so that the rule and the kernel agree on every call: compared on all 64, a value with bits set
// above them passes a rule of "not equal" meant to stop it, or is stopped where the kernel reads
// an allowed one.
scmp_arg_cmp intIs(unsigned index, uint32_t value) { return {index, SCMP_CMP_MASKED_EQ, 0xffffffffu, value}; }

// The bits of `mask` in an argument are all clear.
scmp_arg_cmp noneOf(unsigned index, uint64_t mask) { return {index, SCMP_CMP_MASKED_EQ, mask, 0}; }

std::string filter() {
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
  const uint32_t self  = uint32_t(::getpid());
  const auto     allow = [&](int call, std::initializer_list<scmp_arg_cmp> args) {
    if(rc == 0)
      rc = seccomp_rule_add_array(f, SCMP_ACT_ALLOW, call, unsigned(args.size()), args.begin());
  };
  // Opened read-only; an open of another kind fails as a file without the right would.
  allow(SCMP_SYS(openat), {noneOf(2, WriteFlags)});
  allow(SCMP_SYS(open), {noneOf(1, WriteFlags)});
  for(const int command : ReadingFcntl)
    allow(SCMP_SYS(fcntl), {intIs(1, uint32_t(command))});
  allow(SCMP_SYS(fcntl), {intIs(1, F_SETFL), noneOf(2, O_ASYNC)});
  // Threads, never processes (the flags are a full 64-bit word to the kernel).
  allow(SCMP_SYS(clone), {scmp_arg_cmp{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD}});
  // Signals to itself only (raise, abort, the sanitizers' reports).
  allow(SCMP_SYS(kill), {intIs(0, self)});
  allow(SCMP_SYS(tgkill), {intIs(0, self)});
  for(const int option : ReadingPrctl)
    allow(SCMP_SYS(prctl), {intIs(0, uint32_t(option))});
  // Its own limits read, never changed (the new limit is a pointer: none).
  allow(SCMP_SYS(prlimit64), {intIs(0, 0), scmp_arg_cmp{2, SCMP_CMP_EQ, 0, 0}});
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

void closeInherited() { ::close_range(3, ~0u, 0); }

Outcome apply(const std::filesystem::path& meshFile) {
  Outcome outcome;
  // Landlock first: the filter refuses its calls.
  try {
    outcome.readsLimited = ImporterReadLimit::apply(meshFile) == ImporterReadLimit::Result::Limited;
  } catch(const std::runtime_error& e) {
    outcome.failure = e.what();
    return outcome;
  }
  outcome.failure = filter();
  return outcome;
}

}
