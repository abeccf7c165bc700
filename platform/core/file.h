#pragma once

#include "platform/core/iodevice.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Tempest {

// Read-only file. Construction throws std::system_error (SystemErrc::UnableToOpenFile)
// when the file cannot be opened; reads report short counts instead of throwing.
class RFile final : public IDevice {
  public:
    explicit RFile(const char* utf8Path);
    explicit RFile(const std::string& utf8Path);
    explicit RFile(std::u16string_view path);
    explicit RFile(const std::filesystem::path& path);
    RFile(RFile&& other) noexcept;
    RFile& operator=(RFile&& other) noexcept;
    RFile(const RFile&) = delete;
    RFile& operator=(const RFile&) = delete;
    ~RFile() override;

    size_t read(void* dest, size_t count) override;
    size_t size() const override;
    size_t remaining() const override;
    size_t skip(size_t count) override;
    size_t unget(size_t count) override;

  private:
    int    fd  = -1;
    size_t sz  = 0;
    size_t pos = 0;
};

// Write-only file; opening replaces an existing file. Construction throws
// std::system_error (SystemErrc::UnableToOpenFile) when the file cannot be created.
class WFile final : public ODevice {
  public:
    explicit WFile(const char* utf8Path);
    explicit WFile(const std::string& utf8Path);
    explicit WFile(std::u16string_view path);
    explicit WFile(const std::filesystem::path& path);
    WFile(WFile&& other) noexcept;
    WFile& operator=(WFile&& other) noexcept;
    WFile(const WFile&) = delete;
    WFile& operator=(const WFile&) = delete;
    ~WFile() override;

    size_t write(const void* src, size_t count) override;
    // Pushes written bytes to the disk; false when the system reports an error.
    bool   flush() override;

  private:
    int fd = -1;
};

}
