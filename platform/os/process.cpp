#include "platform/os/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Tempest {

namespace {

class FileActions final {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&)            = delete;
    FileActions& operator=(const FileActions&) = delete;

    posix_spawn_file_actions_t actions;
};

// The program blocks SIGINT and SIGTERM in every thread (they are read by a thread of their
// own), and a spawned child would inherit that mask: it starts with no signal blocked and the
// default action for both, so that it can be asked to end.
class SpawnAttributes final {
  public:
    explicit SpawnAttributes(bool ownProcessGroup) {
      posix_spawnattr_init(&attr);
      sigset_t none;
      sigemptyset(&none);
      posix_spawnattr_setsigmask(&attr, &none);
      sigset_t defaults;
      sigemptyset(&defaults);
      sigaddset(&defaults, SIGINT);
      sigaddset(&defaults, SIGTERM);
      posix_spawnattr_setsigdefault(&attr, &defaults);
      short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
      if(ownProcessGroup) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
      }
      posix_spawnattr_setflags(&attr, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
    SpawnAttributes(const SpawnAttributes&)            = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t attr;
};

pid_t spawn(const std::vector<std::string>& argv, FileActions& fa, bool ownProcessGroup = false,
            char* const* environment = environ) {
  if(argv.empty() || argv[0].empty())
    return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for(const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnAttributes attributes(ownProcessGroup);
  pid_t           pid = -1;
  if(posix_spawnp(&pid, args[0], &fa.actions, &attributes.attr, args.data(), environment) != 0)
    return -1;
  return pid;
}

// Standard input from /dev/null, standard output into writeEnd, standard error discarded.
void redirectForCapture(FileActions& fa, int writeEnd) {
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, writeEnd, 1);
  posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int waitFor(pid_t pid) {
  int status = 0;
  while(::waitpid(pid, &status, 0) < 0) {
    if(errno != EINTR)
      return -1;
  }
  return exitCodeOf(status);
}

}

pid_t Process::start(const std::vector<std::string>& argv) {
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  return spawn(argv, fa);
}

bool Process::reapIfFinished(pid_t pid) {
  int   status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while(r < 0 && errno == EINTR);
  // An error means the child is gone already (reaped elsewhere or never ours).
  return r != 0;
}

std::optional<Process::Result> Process::run(const std::vector<std::string>& argv) {
  int fds[2];
  if(::pipe2(fds, O_CLOEXEC) != 0)
    return std::nullopt;

  FileActions fa;
  redirectForCapture(fa, fds[1]);
  const pid_t pid = spawn(argv, fa);
  ::close(fds[1]);
  if(pid < 0) {
    ::close(fds[0]);
    return std::nullopt;
  }

  Result res;
  char   buf[4096];
  for(;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof(buf));
    if(n < 0 && errno == EINTR)
      continue;
    if(n <= 0)
      break;
    res.out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  res.exitCode = waitFor(pid);
  return res;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int fds[2];
  if(::pipe2(fds, O_CLOEXEC) != 0)
    return;
  FileActions fa;
  redirectForCapture(fa, fds[1]);
  pid = spawn(argv, fa, true);
  ::close(fds[1]);
  if(pid < 0 || ::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
    ::close(fds[0]);
    if(pid > 0) {
      out = -1;
      terminate();
    }
    pid = -1;
    return;
  }
  out = fds[0];
}

ChildProcess::~ChildProcess() {
  terminate();
  closeOutput();
}

void ChildProcess::closeOutput() {
  if(out >= 0)
    ::close(out);
  out = -1;
}

void ChildProcess::readAvailable() {
  char buf[4096];
  while(out >= 0) {
    const ssize_t n = ::read(out, buf, sizeof(buf));
    if(n > 0) {
      res.out.append(buf, size_t(n));
      continue;
    }
    if(n < 0 && errno == EINTR)
      continue;
    if(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    closeOutput(); // the end of the output, or a pipe that cannot be read
  }
}

bool ChildProcess::poll() {
  if(!started() || reaped)
    return true;
  readAvailable();
  int   status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while(r < 0 && errno == EINTR);
  if(r == 0)
    return false;
  // Ended. What it wrote before is in the pipe still; something it started may hold the pipe
  // open, so what is there now is all of its answer.
  readAvailable();
  closeOutput();
  res.exitCode = r == pid ? exitCodeOf(status) : -1;
  reaped       = true;
  return true;
}

void ChildProcess::wait() {
  while(!poll()) {
    // Woken by output or the end of the output; the time-out notices a child that ended while
    // something it started keeps the pipe open.
    pollfd p{out, POLLIN, 0};
    ::poll(&p, out >= 0 ? 1 : 0, 50);
  }
}

void ChildProcess::terminate() {
  if(!started() || reaped)
    return;
  ::kill(-pid, SIGTERM);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(GraceMs);
  while(!poll()) {
    if(std::chrono::steady_clock::now() >= giveUp) {
      ::kill(-pid, SIGKILL);
      int status = 0;
      while(::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      closeOutput();
      res.exitCode = -1;
      reaped       = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// The program's environment with the given "NAME=value" entries in place of its own of those names.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> out;
  for(char* const* e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool             replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& s) {
      const size_t eq = s.find('=');
      return entry.substr(0, eq + 1) == std::string_view(s).substr(0, eq + 1);
    });
    if(!replaced)
      out.emplace_back(entry);
  }
  out.insert(out.end(), settings.begin(), settings.end());
  return out;
}

}

namespace {

// The helpers running, for a crash handler that must end them without allocating or locking: a
// pid is kept from the spawn until the child is about to be reaped, so that it never names
// another process. More helpers than slots at once are not kept (the parent-death signal still
// ends them with the program).
std::atomic<pid_t> runningHelpers[16];

void keepRunning(pid_t pid) {
  for(auto& slot : runningHelpers) {
    pid_t free = 0;
    if(slot.compare_exchange_strong(free, pid))
      return;
  }
}

void forgetRunning(pid_t pid) {
  for(auto& slot : runningHelpers) {
    pid_t kept = pid;
    if(slot.compare_exchange_strong(kept, 0))
      return;
  }
}

}

HelperProcess::HelperProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                             int pipeBytes) {
  int fds[2], err[2];
  if(argv.empty() || argv[0].find('/') == std::string::npos || ::pipe2(fds, O_CLOEXEC) != 0)
    return;
  if(::pipe2(err, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  ::fcntl(fds[0], F_SETPIPE_SZ, pipeBytes); // a smaller pipe still works
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa.actions, err[1], 2);
  const std::vector<std::string> entries = environmentWith(environment);
  std::vector<char*>             envp;
  for(const std::string& e : entries)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid = spawn(argv, fa, true, envp.data());
  ::close(fds[1]);
  ::close(err[1]);
  if(pid < 0) {
    ::close(fds[0]);
    ::close(err[0]);
    return;
  }
  keepRunning(pid);
  out    = fds[0];
  errors = err[0];
}

HelperProcess::~HelperProcess() {
  kill();
  if(out >= 0)
    ::close(out);
  if(errors >= 0)
    ::close(errors);
}

ssize_t HelperProcess::read(void* dst, size_t n, int timeoutMs) {
  if(out < 0)
    return 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for(;;) {
    pollfd p[2]  = {{out, POLLIN, 0}, {errors, POLLIN, 0}};
    int    ready = 0;
    do
      ready = ::poll(p, errors >= 0 ? 2 : 1, timeoutMs);
    while(ready < 0 && errno == EINTR);
    if(ready > 0 && p[1].revents != 0)
      collectErrorOutput();
    if(ready > 0 && p[0].revents != 0)
      break;
    if(ready == 0)
      return -1;
    // Only the error output spoke: wait on for the answer, as long as was asked.
    if(timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
      if(left.count() <= 0)
        return -1;
      timeoutMs = int(left.count());
    }
  }
  ssize_t got = 0;
  do
    got = ::read(out, dst, n);
  while(got < 0 && errno == EINTR);
  // A pipe that cannot be read is as good as ended.
  return got < 0 ? 0 : got;
}

void HelperProcess::collectErrorOutput() {
  if(errors < 0)
    return;
  char buf[4096];
  for(;;) {
    const ssize_t n = ::read(errors, buf, sizeof buf);
    if(n < 0 && errno == EINTR)
      continue;
    if(n <= 0) {
      // The child closed it (or it failed): nothing more comes.
      if(n == 0 || errno != EAGAIN) {
        ::close(errors);
        errors = -1;
      }
      return;
    }
    const size_t room = ErrorOutputBytes - std::min(ErrorOutputBytes, errorText.size());
    errorText.append(buf, std::min(room, size_t(n)));
    errorTextCut = errorTextCut || size_t(n) > room;
  }
}

std::string HelperProcess::takeErrorOutput() {
  collectErrorOutput();
  std::string taken = std::move(errorText);
  if(errorTextCut)
    taken += "...";
  errorText.clear();
  errorTextCut = false;
  return taken;
}

void HelperProcess::endAllRunning() {
  for(auto& slot : runningHelpers)
    if(const pid_t pid = slot.load(); pid > 0)
      ::kill(pid, SIGKILL);
}
uint64_t HelperProcess::residentBytes() const {
  if(!started() || reaped)
    return 0;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/statm", int(pid));
  FILE* f = std::fopen(path, "re");
  if(f == nullptr)
    return 0;
  unsigned long long size = 0, resident = 0;
  const int          read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  return read == 2 ? uint64_t(resident) * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

std::optional<HelperProcess::Exit> HelperProcess::reap(int timeoutMs) {
  if(!started() || reaped)
    return exit;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for(;;) {
    // Looked at without reaping: the pid names the child until it is forgotten.
    siginfo_t info = {};
    const int r    = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    if(r == 0 && info.si_pid == pid)
      break;
    if(r < 0 && errno != EINTR) {
      // Not ours to reap any more: nothing is known of how it ended.
      forgetRunning(pid);
      reaped = true;
      return exit;
    }
    if(r == 0) {
      // A child blocked on a full error output would never end: what it writes is taken.
      collectErrorOutput();
      if(timeoutMs >= 0 && std::chrono::steady_clock::now() >= giveUp)
        return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  forgetRunning(pid);
  int status = 0;
  while(::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  collectErrorOutput();
  reaped = true;
  if(WIFEXITED(status))
    exit.exitCode = WEXITSTATUS(status);
  else if(WIFSIGNALED(status))
    exit.signal = WTERMSIG(status);
  return exit;
}

void HelperProcess::kill() {
  if(!started() || reaped)
    return;
  ::kill(pid, SIGKILL);
  reap(-1);
}

}
