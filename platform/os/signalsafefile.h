#pragma once

#include "platform/core/iodevice.h"

namespace Tempest {

// Output to a file descriptor for code that runs inside signal handlers: only open, write
// and close system calls, no allocation, no locks, no exceptions.
class SignalSafeFile final : public ODevice {
  public:
    SignalSafeFile() = default;
    // Writes to a descriptor that stays the caller's.
    static SignalSafeFile borrow(int fd);
    // Creates or replaces the file; isOpen() tells whether that worked.
    explicit SignalSafeFile(const char* path);
    SignalSafeFile(SignalSafeFile&& other) noexcept;
    SignalSafeFile& operator=(SignalSafeFile&& other) noexcept;
    SignalSafeFile(const SignalSafeFile&)            = delete;
    SignalSafeFile& operator=(const SignalSafeFile&) = delete;
    ~SignalSafeFile() override;

    bool isOpen() const { return fd >= 0; }
    int  descriptor() const { return fd; }
    // Empties the file and starts writing at its beginning again.
    bool   rewind();
    size_t write(const void* src, size_t count) override;
    bool   flush() override { return fd >= 0; }

    // Creates the folder and any missing parents (mode 0755). True when it exists afterwards.
    static bool createDirectories(const char* path);

  private:
    int  fd    = -1;
    bool owned = false;
};

}
