/*
 * Computes MD5 digests and derives from them a text identifier for the machine. Data goes through
 * update, which hands full 64-byte blocks to transform and keeps the remainder in the buffer;
 * finish pads and writes out the state, while the const digest methods do so on a copy. The
 * identifier hashes a processor description followed by a braced machine id read from a file.
 * Buffers holding intermediate hash data are wiped after use.
 */
#include "app/md5.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// n must be 1 to 31, since shifting a 32-bit value by 32 is undefined; the table below keeps to 4
// to 23.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t loadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void storeLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Per-step shift amounts and sine-derived constants of RFC 1321.
constexpr int shifts[64] = {
  7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

constexpr uint32_t sines[64] = {
  0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
  0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
  0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
  0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
  0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
  0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
  0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
  0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

}

Md5::Md5() : buffer{}, bitCount{0, 0}, state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// explicit_bzero is used because a compiler may drop a plain memset on an object about to die.
Md5::~Md5() {
  ::explicit_bzero(this, sizeof(*this));
}

void Md5::transform(const uint8_t* block) {
  uint32_t x[16];
  for(int i = 0; i < 16; ++i)
    x[i] = loadLe32(block + 4 * i);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Four rounds of 16 steps, each with its own mixing function f and order g of the message words.
  // The factors 5, 3 and 7 are odd, so every round uses each word exactly once: the second starts
  // with words 1, 6, 11, 0.
  for(int i = 0; i < 64; ++i) {
    uint32_t f;
    int      g;
    if(i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if(i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if(i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    const uint32_t next = b + rotl(a + f + sines[i] + x[g], shifts[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  ::explicit_bzero(x, sizeof(x));
}

void Md5::update(const void* data, size_t count) {
  auto   in   = static_cast<const uint8_t*>(data);
  // The bit count also tells how full the buffer is: its byte count modulo 64.
  size_t used = (bitCount[0] >> 3) & 63;

  // Added in 64 bits so the carry reaches the high half: 0xFFFFFFF8 bits plus one byte gives low 0
  // and high 1.
  const uint64_t bits = (uint64_t(bitCount[1]) << 32 | bitCount[0]) + uint64_t(count) * 8;
  bitCount[0] = uint32_t(bits);
  bitCount[1] = uint32_t(bits >> 32);

  if(used > 0) {
    const size_t take = count < 64 - used ? count : 64 - used;
    std::memcpy(buffer + used, in, take);
    in += take;
    count -= take;
    used += take;
    if(used < 64)
      return;
    // The buffer is full here, and the rest of the input starts again at a block boundary.
    transform(buffer);
  }
  for(; count >= 64; count -= 64, in += 64)
    transform(in);
  if(count > 0)
    std::memcpy(buffer, in, count);
}

// Padding goes through update and changes the state, so the object can't take further data
// afterwards.
void Md5::finish(uint8_t (&out)[DigestSize]) {
  uint8_t length[8];
  // Saved before padding, because update counts the padding bytes too.
  storeLe32(length, bitCount[0]);
  storeLe32(length + 4, bitCount[1]);

  // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the original length.
  static constexpr uint8_t padding[64] = {0x80};
  const size_t             used        = (bitCount[0] >> 3) & 63;
  // With 3 bytes used, 53 are added to reach 56; with 60 used, 60 are added to reach 120. The 8
  // length bytes then complete a block, at 64 or 128. The longest padding is 64 bytes, at 56 used,
  // which is the whole array.
  update(padding, used < 56 ? 56 - used : 120 - used);
  update(length, sizeof(length));

  for(int i = 0; i < 4; ++i)
    storeLe32(out + 4 * i, state[i]);
}

void Md5::digest(uint8_t (&out)[DigestSize]) const {
  // Finishing a copy leaves this object able to take more data.
  Md5 copy = *this;
  copy.finish(out);
}

void Md5::hexDigest(char (&out)[HexDigestSize]) const {
  static constexpr char hex[] = "0123456789ABCDEF";
  uint8_t               raw[DigestSize];
  digest(raw);
  for(size_t i = 0; i < DigestSize; ++i) {
    out[2 * i]     = hex[raw[i] >> 4];
    out[2 * i + 1] = hex[raw[i] & 0xF];
  }
  out[2 * DigestSize] = '\0';
  ::explicit_bzero(raw, sizeof(raw));
}

namespace {

// The braced text of a machine id, as the 38 characters of a GUID and its NUL:
// {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}. False when the file holds no machine id
// (32 hexadecimal digits, optionally followed by white space).
bool readMachineGuid(const std::filesystem::path& file, char (&guid)[39]) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if(fd < 0)
    return false;
  char    text[64];
  ssize_t got;
  do {
    got = ::read(fd, text, sizeof(text));
  } while(got < 0 && errno == EINTR);
  ::close(fd);
  if(got < 32)
    return false;

  // Checks whatever was read, at most 64 bytes, before guid is touched, so a refused file leaves
  // it unchanged.
  for(ssize_t i = 0; i < got; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if(i < 32 ? !std::isxdigit(c) : !std::isspace(c))
      return false;
  }

  size_t pos    = 0;
  guid[pos++]   = '{';
  for(int i = 0; i < 32; ++i) {
    // Dashes go before digits 8, 12, 16 and 20, giving groups of 8-4-4-4-12. The digits keep the
    // case they have in the file, so the case affects the hash.
    if(i == 8 || i == 12 || i == 16 || i == 20)
      guid[pos++] = '-';
    guid[pos++] = text[i];
  }
  guid[pos++] = '}';
  guid[pos]   = '\0';
  return true;
}

// Architecture number, family and model/stepping of the processor: the stable part of its
// description, each as a 16-bit little-endian field.
std::array<uint8_t, 6> processorDescription() {
  uint16_t arch = 0, level = 0, revision = 0;
#if defined(__x86_64__)
  arch = 9;
#elif defined(__aarch64__)
  arch = 12;
#endif
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // If the processor lacks this leaf, family and revision stay 0 and the description is still
  // usable.
  if(__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    unsigned family = (eax >> 8) & 0xF;
    unsigned model  = (eax >> 4) & 0xF;
    // The extended fields count only for certain families. For example, eax 0x000906EA has family
    // 6, model 0xE extended by 9 to 0x9E, and stepping 0xA, so revision becomes 0x9E0A.
    if(family == 0xF)
      family += (eax >> 20) & 0xFF;
    if(family == 0x6 || family >= 0xF)
      model += ((eax >> 16) & 0xF) << 4;
    level    = uint16_t(family);
    revision = uint16_t(model << 8 | (eax & 0xF));
  }
#endif
  // Bytes are placed one by one, so the hashed layout doesn't depend on the machine's byte order.
  return {uint8_t(arch), uint8_t(arch >> 8), uint8_t(level), uint8_t(level >> 8), uint8_t(revision),
          uint8_t(revision >> 8)};
}

}

void machineId(char (&out)[Md5::HexDigestSize], std::span<const std::filesystem::path> idFiles) {
  char guid[39] = {};
  // The first file with a valid id wins, so the order of idFiles matters. If none has one, guid
  // stays all zeros and the result rests on the processor alone.
  for(const auto& file : idFiles) {
    if(readMachineGuid(file, guid))
      break;
    std::memset(guid, 0, sizeof(guid));
  }

  const auto cpu = processorDescription();
  Md5        md5;
  md5.update(cpu.data(), cpu.size());
  // All 39 bytes are hashed, including the closing NUL; changing the length or the order of the
  // two updates would change every identifier.
  md5.update(guid, sizeof(guid));
  md5.hexDigest(out);
  // Replaces the character just before the terminator, so the result isn't the plain digest.
  out[Md5::HexDigestSize - 2] = '0';
}

void machineId(char (&out)[Md5::HexDigestSize]) {
  static const std::filesystem::path files[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  machineId(out, files);
}
