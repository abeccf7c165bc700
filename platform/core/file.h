#pragma once

#include "platform/core/fdwritebuffer.h"
#include "platform/core/iodevice.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Tempest {

// Read-only file. Construction throws std::system_error (SystemErrc::UnableToOpenFile)
// when the file cannot be opened; reads report short counts instead of throwing.
// Small reads are served from a read-ahead buffer; skip() and unget() move within it
// when they can and seek otherwise.
class RFile final : public IDevice {
  public:
    explicit RFile(const char* utf8Path);
    explicit RFile(const std::string& utf8Path);
    explicit RFile(std::u16string_view path);
    explicit RFile(const std::filesystem::path& path);
    RFile(RFile&& other) noexcept;
    RFile& operator=(RFile&& other) noexcept;
    RFile(const RFile&)            = delete;
    RFile& operator=(const RFile&) = delete;
    ~RFile() override;

    size_t read(void* dest, size_t count) override;
    size_t size() const override;
    size_t remaining() const override;
    size_t skip(size_t count) override;
    size_t unget(size_t count) override;

  private:
    static constexpr size_t BufferSize = 64 * 1024;

    // Moves the descriptor to `pos` and forgets the read-ahead; false when seeking fails.
    bool seekTo(size_t target);

    int    fd  = -1;
    size_t sz  = 0;
    size_t pos = 0; // position of the next byte handed out

    // Read-ahead: bytes [head, tail) of `ahead` follow `pos`; the descriptor stands at
    // pos + (tail - head). Bytes before head are the ones just read, which unget() reuses.
    std::unique_ptr<uint8_t[]> ahead;
    size_t                     head = 0;
    size_t                     tail = 0;
};

// Write-only file; opening replaces an existing file. Construction throws
// std::system_error (SystemErrc::UnableToOpenFile) when the file cannot be created.
// Writes are buffered: flush() and the destructor hand them to the system. After a failed
// write every later write returns 0 and flush() returns false.
class WFile final : public ODevice {
  public:
    explicit WFile(const char* utf8Path);
    explicit WFile(const std::string& utf8Path);
    explicit WFile(std::u16string_view path);
    explicit WFile(const std::filesystem::path& path);
    WFile(WFile&& other) noexcept;
    WFile& operator=(WFile&& other) noexcept;
    WFile(const WFile&)            = delete;
    WFile& operator=(const WFile&) = delete;
    ~WFile() override;

    size_t write(const void* src, size_t count) override;
    // Hands every buffered byte to the system; false when this or any earlier write failed.
    [[nodiscard]] bool flush() override;

  private:
    int           fd     = -1;
    bool          failed = false;
    FdWriteBuffer buffer;
};

}
