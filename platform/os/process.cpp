#include "platform/os/process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

pid_t spawn(const std::vector<std::string>& argv, FileActions& fa) {
  if(argv.empty() || argv[0].empty())
    return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for(const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  if(posix_spawnp(&pid, args[0], &fa.actions, nullptr, args.data(), environ) != 0)
    return -1;
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while(::waitpid(pid, &status, 0) < 0) {
    if(errno != EINTR)
      return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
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

}
