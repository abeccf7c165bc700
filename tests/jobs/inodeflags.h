#pragma once

// Sets a file's inode flags (immutable, append-only) for a test: only a privileged user on a
// file system that keeps them can.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace ZorvaTest {

constexpr long Immutable  = FS_IMMUTABLE_FL;
constexpr long AppendOnly = FS_APPEND_FL;

// Replaces the file's immutable and append-only flags by `flags`; false where that is refused.
inline bool setInodeFlags(const std::filesystem::path& path, long flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if(fd < 0)
    return false;
  long now = 0;
  bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
  if(set) {
    now = (now & ~(Immutable | AppendOnly)) | flags;
    set = ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
  }
  ::close(fd);
  return set;
}

}
