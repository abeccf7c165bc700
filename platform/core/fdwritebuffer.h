#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tempest {

// Collects small writes in memory and hands them to a file descriptor in large blocks, so
// that a serializer writing one field at a time costs one system call per block rather
// than one per field. Writes at least as large as the buffer go straight to the descriptor.
class FdWriteBuffer {
  public:
    static constexpr size_t Capacity = 64 * 1024;

    FdWriteBuffer() = default;
    FdWriteBuffer(FdWriteBuffer&& other) noexcept;
    FdWriteBuffer& operator=(FdWriteBuffer&& other) noexcept;
    FdWriteBuffer(const FdWriteBuffer&)            = delete;
    FdWriteBuffer& operator=(const FdWriteBuffer&) = delete;

    // Takes all `count` bytes, writing held bytes to `fd` when they no longer fit. Returns
    // `count`, or 0 when writing to the descriptor failed (its errno in *error, EIO when
    // the system accepted no more bytes without one); the bytes held are then dropped.
    size_t write(int fd, const void* src, size_t count, int& error);
    // Writes every held byte to `fd`; false, with the errno in *error, when that fails.
    bool drain(int fd, int& error);
    // Drops held bytes without writing them.
    void   clear() { used = 0; }
    size_t pending() const { return used; }

  private:
    std::unique_ptr<uint8_t[]> data;
    size_t                     used = 0;
};

}
