#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tempest {

// Sequential byte input. read() returns the number of bytes actually read; a short
// count means end of data or an error, callers decide which is fatal.
class IDevice {
  public:
    virtual ~IDevice()                            = default;
    virtual size_t read(void* dest, size_t count) = 0;
    // Total size of the data in bytes.
    virtual size_t size() const = 0;
    // Bytes not yet read.
    virtual size_t remaining() const = 0;
    // Skips up to count bytes, returns how many were skipped.
    virtual size_t skip(size_t count) = 0;
    // Steps back over up to count bytes already read (decoders that over-read return the
    // surplus so the next reader starts exactly after their data). Returns bytes stepped back.
    virtual size_t unget(size_t count) = 0;
};

// Sequential byte output. write() returns the number of bytes written.
class ODevice {
  public:
    virtual ~ODevice()                                  = default;
    virtual size_t write(const void* src, size_t count) = 0;
    virtual bool   flush()                              = 0;
};

class MemReader final : public IDevice {
  public:
    MemReader(const void* data, size_t size);
    explicit MemReader(const std::vector<uint8_t>& data);
    explicit MemReader(std::string_view data);

    size_t read(void* dest, size_t count) override;
    size_t size() const override { return sz; }
    size_t remaining() const override { return sz - pos; }
    size_t skip(size_t count) override;
    size_t unget(size_t count) override;

  private:
    const uint8_t* data = nullptr;
    size_t         sz   = 0;
    size_t         pos  = 0;
};

// Appends to a caller-owned byte vector.
class MemWriter final : public ODevice {
  public:
    explicit MemWriter(std::vector<uint8_t>& out);

    size_t write(const void* src, size_t count) override;
    bool   flush() override { return true; }

  private:
    std::vector<uint8_t>& out;
};

}
