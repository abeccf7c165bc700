#include "tests/paint/importerprobe/importerprobe.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <seccomp.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// errno of a call that answers -1 on failure, 0 when it worked.
int errorOf(long result) { return result < 0 ? errno : 0; }

int openResult(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  const int e  = errorOf(fd);
  if(fd >= 0)
    ::close(fd);
  return e;
}

// An fcntl on a descriptor of a fresh pipe.
int onPipe(const std::function<long(int readEnd, int writeEnd)>& call) {
  int p[2];
  if(::pipe2(p, O_CLOEXEC) != 0)
    return -1;
  const int e = errorOf(call(p[0], p[1]));
  ::close(p[0]);
  ::close(p[1]);
  return e;
}

// A call on a descriptor of the file opened with `flags`.
int onOpened(const std::string& path, int flags, const std::function<long(int fd)>& call) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  const int e  = fd < 0 ? errno : errorOf(call(fd));
  if(fd >= 0)
    ::close(fd);
  return e;
}

// The kernel answers that it has no Landlock, as a kernel built without it does.
void hideLandlock() {
  scmp_filter_ctx f = seccomp_init(SCMP_ACT_ALLOW);
  if(f == nullptr || seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0) != 0 ||
     seccomp_load(f) != 0)
    ::_exit(9);
  seccomp_release(f);
}

}

ImporterProbe::ImporterProbe(const char* file) {
  std::string line;
  std::getline(std::ifstream(file), line);
  std::istringstream words(line);
  std::string        word;
  if(!(words >> word) || word != "#" || !(words >> word) || word != "probe")
    return;
  folder = std::filesystem::absolute(file).parent_path().string();
  words >> action;
  while(words >> word) {
    if(word == "death-signal-only")
      guard = ImporterWatchdog::DeathSignal;
    else if(word == "parent-check-only")
      guard = ImporterWatchdog::ParentCheck;
    else if(word == "no-landlock")
      hideLandlock();
  }
}

void ImporterProbe::run(ImportReply::Writer& out) const {
  if(action.empty() || action == "import")
    return;
  if(action == "hang") {
    out.progress(0.5f);
    for(;;)
      ::pause();
  }
  const std::string                                 victim = folder + "/victim", created = folder + "/created";
  const pid_t                                       parent  = ::getppid();
  const std::map<std::string, std::function<int()>> actions = {
      // What a read needs.
      {"read",
       [&] {
         const int fd = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
         char      c  = 0;
         const int e  = fd < 0 ? errno : errorOf(::read(fd, &c, 1));
         return e != 0 ? e : c == 'k' ? 0 : -1;
       }},
      {"read-material-library", [&] { return openResult(folder + "/beside.mtl", O_RDONLY); }},
      {"system-library", [] { return openResult("/usr/lib/x86_64-linux-gnu/libc.so.6", O_RDONLY); }},
      {"thread",
       [] {
         int         result = -1;
         std::thread t([&] { result = 0; });
         t.join();
         return result;
       }},
      {"descriptor-flags",
       [] {
         return onPipe([](int r, int) {
           const int copy = ::fcntl(r, F_DUPFD_CLOEXEC, 10);
           if(copy < 0 || ::fcntl(copy, F_GETFD) < 0 || ::fcntl(copy, F_SETFD, 0) < 0 || ::close(copy) < 0)
             return -1;
           const int second = ::fcntl(r, F_DUPFD, 10);
           if(second < 0 || ::close(second) < 0)
             return -1;
           const int flags = ::fcntl(r, F_GETFL);
           return flags < 0 ? -1 : ::fcntl(r, F_SETFL, flags | O_NONBLOCK);
         });
       }},
      {"error-output",
       [] {
         constexpr char line[] = "probe: a line on the error output\n";
         return errorOf(::write(2, line, sizeof line - 1));
       }},
      // Files.
      {"create", [&] { return openResult(created, O_WRONLY | O_CREAT); }},
      {"create-without-write-flag", [&] { return openResult(created, O_RDONLY | O_CREAT); }},
      {"write", [&] { return openResult(victim, O_WRONLY); }},
      {"read-write", [&] { return openResult(victim, O_RDWR); }},
      {"truncate", [&] { return openResult(victim, O_RDONLY | O_TRUNC); }},
      {"append", [&] { return openResult(victim, O_RDONLY | O_APPEND); }},
      {"remove", [&] { return errorOf(::unlink(victim.c_str())); }},
      {"rename", [&] { return errorOf(::rename(victim.c_str(), created.c_str())); }},
      {"folder", [&] { return errorOf(::mkdir(created.c_str(), 0755)); }},
      // Reads outside what an import needs.
      {"outside-read", [&] { return openResult(folder + "/../outside/secret", O_RDONLY); }},
      {"parent-memory", [&] { return openResult("/proc/" + std::to_string(parent) + "/mem", O_RDONLY); }},
      {"parent-environment", [&] { return openResult("/proc/" + std::to_string(parent) + "/environ", O_RDONLY); }},
      {"outside-through-link", [&] { return openResult(folder + "/escape", O_RDONLY); }},
      {"outside-through-own-proc",
       [&] { return openResult("/proc/self/root" + folder + "/../outside/secret", O_RDONLY); }},
      // Descriptors' owners, signals, leases, notifications and locks.
      {"owner", [&] { return onPipe([&](int r, int) { return ::fcntl(r, F_SETOWN, parent); }); }},
      {"owner-of-the-group",
       [&] { return onPipe([&](int r, int) { return ::fcntl(r, F_SETOWN, -::getpgid(parent)); }); }},
      {"owner-wide",
       [&] {
         return onPipe([&](int r, int) { return ::syscall(SYS_fcntl, r, (uint64_t(1) << 32) | F_SETOWN, parent); });
       }},
      {"owner-extended",
       [&] {
         return onPipe([&](int r, int) {
           const f_owner_ex owner{F_OWNER_PID, parent};
           return ::fcntl(r, F_SETOWN_EX, &owner);
         });
       }},
      {"signal", [] { return onPipe([](int r, int) { return ::fcntl(r, F_SETSIG, SIGUSR2); }); }},
      {"asynchronous", [] { return onPipe([](int r, int) { return ::fcntl(r, F_SETFL, O_ASYNC | O_NONBLOCK); }); }},
      {"lease", [&] { return onOpened(victim, O_RDONLY, [](int fd) { return ::fcntl(fd, F_SETLEASE, F_RDLCK); }); }},
      {"notify",
       [&] {
         return onOpened(folder, O_RDONLY | O_DIRECTORY, [](int fd) { return ::fcntl(fd, F_NOTIFY, DN_MODIFY); });
       }},
      {"lock",
       [&] {
         return onOpened(victim, O_RDONLY, [](int fd) {
           struct flock lock = {F_RDLCK, SEEK_SET, 0, 0, 0};
           return ::fcntl(fd, F_SETLK, &lock);
         });
       }},
      {"open-file-lock",
       [&] {
         return onOpened(victim, O_RDONLY, [](int fd) {
           struct flock lock = {F_RDLCK, SEEK_SET, 0, 0, 0};
           return ::fcntl(fd, F_OFD_SETLK, &lock);
         });
       }},
      // Sockets, programs, processes, signals.
      {"socket", [] { return errorOf(::socket(AF_UNIX, SOCK_STREAM, 0)); }},
      {"network", [] { return errorOf(::socket(AF_INET, SOCK_STREAM, 0)); }},
      {"program",
       [] {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return errorOf(::execv("/bin/true", argv));
       }},
      {"process",
       [] {
         const pid_t child = ::fork();
         if(child == 0)
           ::_exit(0);
         return errorOf(child);
       }},
      {"kill-parent", [&] { return errorOf(::kill(parent, 0)); }},
      {"kill-wide", [&] { return errorOf(::syscall(SYS_kill, (uint64_t(1) << 32) | uint32_t(parent), 0)); }},
      {"kill-own-group", [] { return errorOf(::kill(0, 0)); }},
      {"kill-every-process", [] { return errorOf(::kill(-1, 0)); }},
      {"thread-kill-parent", [&] { return errorOf(::syscall(SYS_tgkill, parent, parent, 0)); }},
      {"queue-signal-parent",
       [&] {
         siginfo_t info = {};
         info.si_code   = SI_QUEUE;
         return errorOf(::syscall(SYS_rt_sigqueueinfo, parent, 0, &info));
       }},
      {"pidfd-signal-parent",
       [&] {
         const long fd = ::syscall(SYS_pidfd_open, parent, 0);
         if(fd < 0)
           return errno;
         const int e = errorOf(::syscall(SYS_pidfd_send_signal, int(fd), 0, nullptr, 0));
         ::close(int(fd));
         return e;
       }},
      // The parent-death signal.
      {"outlive", [] { return errorOf(::prctl(PR_SET_PDEATHSIG, 0)); }},
      {"outlive-wide", [] { return errorOf(::syscall(SYS_prctl, (uint64_t(1) << 32) | PR_SET_PDEATHSIG, 0)); }},
  };
  if(action == "owner-and-signal") {
    // Owner, signal and O_ASYNC together, then a write: the parent counts what it receives.
    std::string said;
    onPipe([&](int r, int w) {
      said = "owner " + std::to_string(errorOf(::fcntl(r, F_SETOWN, parent)));
      said += " signal " + std::to_string(errorOf(::fcntl(r, F_SETSIG, SIGUSR2)));
      said += " asynchronous " + std::to_string(errorOf(::fcntl(r, F_SETFL, O_ASYNC | O_NONBLOCK)));
      return ::write(w, "x", 1);
    });
    out.refusal(said);
    ::_exit(0);
  }
  const auto found = actions.find(action);
  out.refusal(found == actions.end() ? "no such probe: " + action : std::to_string(found->second()));
  ::_exit(0);
}
