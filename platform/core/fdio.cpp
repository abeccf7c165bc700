/*
 * Loops over read and write until the requested count is moved or the system stops making
 * progress.
 */
#include "platform/core/fdio.h"

#include <cerrno>
#include <unistd.h>

namespace Tempest {

size_t writeFully(int fd, const void* src, size_t count, int* error) noexcept {
  auto   in   = static_cast<const char*>(src);
  size_t done = 0;
  if(error)
    *error = 0;
  while(done < count) {
    const ssize_t r = ::write(fd, in + done, count - done);
    // errno is meaningful only after a negative result, so r is tested first. An interrupted call
    // moved nothing and is repeated at the same offset.
    if(r < 0 && errno == EINTR)
      continue;
    if(r < 0) {
      if(error)
        *error = errno;
      break;
    }
    // Without this stop a write that accepts nothing would loop forever.
    if(r == 0)
      break;
    done += size_t(r);
  }
  return done;
}

size_t readFully(int fd, void* dest, size_t count) noexcept {
  auto   out  = static_cast<char*>(dest);
  size_t done = 0;
  while(done < count) {
    const ssize_t r = ::read(fd, out + done, count - done);
    if(r < 0 && errno == EINTR)
      continue;
    if(r <= 0)
      break;
    done += size_t(r);
  }
  return done;
}

}
