#include "app/foundation/dirwatcher.h"

#include "platform/core/log.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Tools that restore times change a file's modification time without writing it: with both
// times (cp -p, tar) the system reports IN_ATTRIB, with the modification time alone (touch -m)
// IN_MODIFY. The rescan's time comparison decides whether that reloads. IN_MODIFY also comes
// with every write, which the burst wait folds into one count with the IN_CLOSE_WRITE.
constexpr uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                               IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// However long a burst lasts, its changes are reported at least this often.
constexpr std::chrono::milliseconds MaxDelay{250};

void closeFd(int& fd) {
  if(fd >= 0)
    ::close(fd);
  fd = -1;
}

}

DirWatcher::DirWatcher(const std::string& folderUtf8, std::chrono::milliseconds settle, std::function<void()> counted)
  : root(fs::path(folderUtf8)), settle(settle), counted(std::move(counted)) {
  inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stopFd    = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if(inotifyFd < 0 || stopFd < 0 || !watchTree(root)) {
    Tempest::Log::e("FindFirstChangeNotification function failed.");
    closeFd(inotifyFd);
    closeFd(stopFd);
    return;
  }
  try {
    thread = std::thread([this] { run(); });
  } catch(...) {
    closeFd(inotifyFd);
    closeFd(stopFd);
    throw;
  }
}

DirWatcher::~DirWatcher() {
  if(thread.joinable()) {
    const uint64_t one = 1;
    while(::write(stopFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    thread.join();
  }
  closeFd(inotifyFd);
  closeFd(stopFd);
}

bool DirWatcher::watchTree(const fs::path& dir) {
  // The root may be a link to the project's folder; below it, a folder that has become a
  // link since it was listed is not entered either.
  const int wd = ::inotify_add_watch(inotifyFd, dir.c_str(), dir == root ? WatchMask : WatchMask | IN_DONT_FOLLOW);
  if(wd < 0) {
    const int err = errno;
    // A folder that went away or became something else since it was listed is no loss. Any
    // other refusal (most often the system's limit of watches) leaves changes unnoticed:
    // say so once, not for each of the thousands of folders that would follow.
    if(dir != root && err != ENOENT && err != ENOTDIR && !subfolderFailureLogged) {
      subfolderFailureLogged = true;
      Tempest::Log::e("unable to watch folder \"", dir.string(), "\": ", std::strerror(err),
                      err == ENOSPC ? " (the limit of inotify watches is reached)" : "",
                      "; changes in it and in other folders that cannot be watched are not noticed");
    }
    return false;
  }
  watches[wd] = dir;

  std::error_code        ec;
  fs::directory_iterator it(dir, ec), end;
  for(; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // Linked folders are not entered: a link to a parent would never end.
    if(it->is_directory(sec) && !it->is_symlink(sec))
      watchTree(it->path());
  }
  return true;
}

bool DirWatcher::drain() {
  alignas(inotify_event) char buf[16 * 1024];
  bool                        changed  = false;
  bool                        overflow = false;
  for(;;) {
    const ssize_t n = ::read(inotifyFd, buf, sizeof(buf));
    if(n <= 0)
      break;
    for(ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += ssize_t(sizeof(inotify_event) + ev->len);

      if(ev->mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      if(ev->mask & IN_IGNORED) {
        watches.erase(ev->wd);
        continue;
      }
      changed = true;
      if((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0) {
        auto parent = watches.find(ev->wd);
        if(parent != watches.end())
          watchTree(parent->second / ev->name);
      }
    }
  }
  if(overflow) {
    // Events were lost, folders created meanwhile among them: watch everything again.
    watchTree(root);
    changed = true;
  }
  return changed;
}

void DirWatcher::run() {
  pollfd fds[2] = {{stopFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
  for(;;) {
    if(::poll(fds, 2, -1) < 0) {
      if(errno == EINTR)
        continue;
      return;
    }
    if(fds[0].revents != 0)
      return;
    if(!drain())
      continue;

    // Wait until the folder has been quiet for `settle`, so that a burst counts once.
    const auto burstStart = std::chrono::steady_clock::now();
    while(std::chrono::steady_clock::now() - burstStart < MaxDelay) {
      const int r = ::poll(fds, 2, int(settle.count()));
      if(r < 0 && errno != EINTR)
        break;
      if(r > 0 && fds[0].revents != 0)
        return;
      if(r == 0)
        break;
      drain();
    }
    ++count;
    if(counted)
      counted();
  }
}
