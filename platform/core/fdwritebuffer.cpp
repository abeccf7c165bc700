/*
 * Gathers small writes in one lazily allocated block and passes them on when the next write does
 * not fit. Held bytes go out before newer ones, so the order of the output matches the order of
 * the calls.
 */
#include "platform/core/fdwritebuffer.h"

#include "platform/core/fdio.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace Tempest {

namespace {

bool writeAll(int fd, const void* src, size_t count, int& error) {
  int          err  = 0;
  const size_t done = writeFully(fd, src, count, &err);
  if(done == count)
    return true;
  error = err != 0 ? err : EIO;
  return false;
}

}

// The source's count must drop to 0 along with its block, or its next write would copy to an
// offset from a null pointer.
FdWriteBuffer::FdWriteBuffer(FdWriteBuffer&& other) noexcept
  : data(std::move(other.data)), used(std::exchange(other.used, 0)) {}

FdWriteBuffer& FdWriteBuffer::operator=(FdWriteBuffer&& other) noexcept {
  if(this != &other) {
    data = std::move(other.data);
    used = std::exchange(other.used, 0);
  }
  return *this;
}

size_t FdWriteBuffer::write(int fd, const void* src, size_t count, int& error) {
  if(count == 0)
    return 0;
  // With 65000 bytes held, 536 are free: a write of 1000 drains first, then is stored at offset 0.
  if(count <= Capacity - used) {
    if(data == nullptr)
      data = std::make_unique_for_overwrite<uint8_t[]>(Capacity);
    std::memcpy(data.get() + used, src, count);
    used += count;
    return count;
  }
  if(!drain(fd, error))
    return 0;
  if(count >= Capacity)
    return writeAll(fd, src, count, error) ? count : 0;
  // Recurses once at most, since the buffer is now empty and count is below Capacity.
  return write(fd, src, count, error);
}

bool FdWriteBuffer::drain(int fd, int& error) {
  if(used == 0)
    return true;
  // Emptied before writing, so a failed block is not sent a second time.
  const size_t n = std::exchange(used, 0);
  return writeAll(fd, data.get(), n, error);
}

}
