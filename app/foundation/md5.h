#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

// MD5 message digest (RFC 1321). Used for identifiers (crash reports, the machine
// identifier) and content keys, never for security. Nothing here allocates, so the
// crash-report writer may use it inside a signal handler.
class Md5 {
  public:
    static constexpr size_t DigestSize = 16;
    // 32 hexadecimal digits and a terminating NUL.
    static constexpr size_t HexDigestSize = 2 * DigestSize + 1;

    Md5();
    Md5(const Md5&)            = default;
    Md5& operator=(const Md5&) = default;
    // Wipes the whole context.
    ~Md5();

    void update(const void* data, size_t count);

    // The digest of everything fed so far. The context itself is left as it was, so more
    // data can follow and the digest can be asked for again.
    void digest(uint8_t (&out)[DigestSize]) const;
    // The same as 32 upper-case hexadecimal digits followed by a NUL.
    void hexDigest(char (&out)[HexDigestSize]) const;

  private:
    void transform(const uint8_t* block);
    void finish(uint8_t (&out)[DigestSize]);

    uint8_t  buffer[64];
    uint32_t bitCount[2]; // message length in bits: low, high
    uint32_t state[4];
};

// An anonymous, stable identifier of this computer: the MD5 of the processor description
// and the system's machine id, as 32 upper-case hexadecimal digits whose last digit is
// always 0, followed by a NUL.
void machineId(char (&out)[Md5::HexDigestSize]);
// The same, taking the machine id from the first readable file of idFiles. When none
// holds a machine id, an all-zero field is hashed instead, so an identifier always results.
void machineId(char (&out)[Md5::HexDigestSize], std::span<const std::filesystem::path> idFiles);
