/*
 * Writes files through a bare descriptor and closes it on destruction when the object owns it.
 * Opening by path takes ownership, borrow does not, and a move hands over both the descriptor and
 * the duty to close it. After a failed open or a move the descriptor is negative, and then write
 * returns 0 and rewind false.
 */
#include "platform/os/signalsafefile.h"

#include "platform/core/fdio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tempest {

namespace {

bool isDirectory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}

SignalSafeFile SignalSafeFile::borrow(int fd) {
  SignalSafeFile f;
  f.fd    = fd;
  f.owned = false;
  return f;
}

SignalSafeFile::SignalSafeFile(const char* path) {
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while(fd < 0 && errno == EINTR);
  owned = fd >= 0;
}

SignalSafeFile::SignalSafeFile(SignalSafeFile&& other) noexcept : fd(other.fd), owned(other.owned) {
  other.fd    = -1;
  other.owned = false;
}

SignalSafeFile& SignalSafeFile::operator=(SignalSafeFile&& other) noexcept {
  // Without this check, self-assignment would close the descriptor it is about to keep.
  if(this != &other) {
    if(owned)
      ::close(fd);
    fd          = other.fd;
    owned       = other.owned;
    other.fd    = -1;
    other.owned = false;
  }
  return *this;
}

SignalSafeFile::~SignalSafeFile() {
  if(owned)
    ::close(fd);
}

bool SignalSafeFile::rewind() {
  if(fd < 0)
    return false;
  // Truncating does not move the offset; without the seek the next write would leave a gap of
  // zeros before it.
  return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
}

size_t SignalSafeFile::write(const void* src, size_t count) {
  if(fd < 0)
    return 0;
  return Tempest::writeFully(fd, src, count);
}

bool SignalSafeFile::createDirectories(const char* path) {
  char         buf[4096];
  const size_t len = ::strnlen(path, sizeof(buf));
  if(len == 0 || len >= sizeof(buf))
    return false;
  std::memcpy(buf, path, len + 1);
  // Each prefix that ends before a separator, then the whole path.
  for(size_t i = 1; i <= len; ++i) {
    // For "/a/b" this makes "/a", then "/a/b"; starting at 1 avoids an empty prefix for the root.
    if(i < len && buf[i] != '/')
      continue;
    const char saved = buf[i];
    buf[i]           = '\0';
    if(::mkdir(buf, 0755) != 0 && errno != EEXIST) {
      buf[i] = saved;
      return false;
    }
    buf[i] = saved;
  }
  // EEXIST is also reported for a plain file, so the result rests on what path names now.
  return isDirectory(path);
}

}
