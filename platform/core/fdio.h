#pragma once

#include <cstddef>

namespace Tempest {

// Writes all count bytes to a file descriptor, retrying after interrupts and partial writes.
// Returns the bytes written; fewer than count means an error, whose errno is stored in
// *error when given (0 when the system accepted no more bytes without an error).
// Async-signal-safe: the crash-report writer calls it from a signal handler.
size_t writeFully(int fd, const void* src, size_t count, int* error = nullptr) noexcept;

// Reads up to count bytes, retrying after interrupts and partial reads; stops at end of file
// or on an error. Returns the bytes read. Async-signal-safe.
size_t readFully(int fd, void* dest, size_t count) noexcept;

}
