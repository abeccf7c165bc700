/*
 * Computes MD5 digests piece by piece and builds the machine identifier from them. update counts
 * the input, collects partial blocks in a 64-byte buffer and passes full ones to transform, which
 * mixes them into the four state words. finish pads the message and so spoils the context for
 * further input, which is why digest runs it on a copy. machineId hashes the processor description
 * and then the GUID text; their order and widths shape the identifier, so changing either changes
 * it.
 */
#include "app/foundation/md5.h"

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

// n must lie between 1 and 31: with 0 or 32 one shift would span the full width, which is
// undefined.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t loadLe32(const uint8_t* p) {
  // Each byte is widened before its shift, because it would otherwise promote to signed int. The
  // bytes 01 02 03 04 give 0x04030201 on a host of either byte order.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void storeLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}

Md5::Md5() : buffer{}, bitCount{0, 0}, state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// The optimizer may drop a memset of an object about to die, but not explicit_bzero. The copies
// made by digest are wiped here too.
Md5::~Md5() { ::explicit_bzero(this, sizeof(*this)); }

namespace {

// One step of each of the four rounds; written out in full because a generic loop with
// a per-step choice of function runs at less than half the speed.
#define MD5_STEP(fn, a, b, c, d, x, s, t) a = b + rotl(a + fn(b, c, d) + x + t, s)

// A bitwise choice without a branch: c where the bit of b is 1, d where it is 0. For b = 1100, c =
// 1010, d = 0101 the result is 1001.
constexpr uint32_t roundF(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
constexpr uint32_t roundG(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }
constexpr uint32_t roundH(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
constexpr uint32_t roundI(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

}

void Md5::transform(const uint8_t* block) {
  uint32_t x[16];
  for(int i = 0; i < 16; ++i)
    x[i] = loadLe32(block + 4 * i);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // A step overwrites only its first argument and the next one shifts the roles by one, so after
  // four steps the names are back in place. Each step reads the result of the one before, so the
  // order is fixed.
  MD5_STEP(roundF, a, b, c, d, x[0], 7, 0xd76aa478);
  MD5_STEP(roundF, d, a, b, c, x[1], 12, 0xe8c7b756);
  MD5_STEP(roundF, c, d, a, b, x[2], 17, 0x242070db);
  MD5_STEP(roundF, b, c, d, a, x[3], 22, 0xc1bdceee);
  MD5_STEP(roundF, a, b, c, d, x[4], 7, 0xf57c0faf);
  MD5_STEP(roundF, d, a, b, c, x[5], 12, 0x4787c62a);
  MD5_STEP(roundF, c, d, a, b, x[6], 17, 0xa8304613);
  MD5_STEP(roundF, b, c, d, a, x[7], 22, 0xfd469501);
  MD5_STEP(roundF, a, b, c, d, x[8], 7, 0x698098d8);
  MD5_STEP(roundF, d, a, b, c, x[9], 12, 0x8b44f7af);
  MD5_STEP(roundF, c, d, a, b, x[10], 17, 0xffff5bb1);
  MD5_STEP(roundF, b, c, d, a, x[11], 22, 0x895cd7be);
  MD5_STEP(roundF, a, b, c, d, x[12], 7, 0x6b901122);
  MD5_STEP(roundF, d, a, b, c, x[13], 12, 0xfd987193);
  MD5_STEP(roundF, c, d, a, b, x[14], 17, 0xa679438e);
  MD5_STEP(roundF, b, c, d, a, x[15], 22, 0x49b40821);

  // The later rounds take the sixteen words in other orders: here the index grows by 5 modulo 16
  // (1, 6, 11, 0), in the next round by 3 from 5, in the last by 7 from 0.
  MD5_STEP(roundG, a, b, c, d, x[1], 5, 0xf61e2562);
  MD5_STEP(roundG, d, a, b, c, x[6], 9, 0xc040b340);
  MD5_STEP(roundG, c, d, a, b, x[11], 14, 0x265e5a51);
  MD5_STEP(roundG, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  MD5_STEP(roundG, a, b, c, d, x[5], 5, 0xd62f105d);
  MD5_STEP(roundG, d, a, b, c, x[10], 9, 0x02441453);
  MD5_STEP(roundG, c, d, a, b, x[15], 14, 0xd8a1e681);
  MD5_STEP(roundG, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  MD5_STEP(roundG, a, b, c, d, x[9], 5, 0x21e1cde6);
  MD5_STEP(roundG, d, a, b, c, x[14], 9, 0xc33707d6);
  MD5_STEP(roundG, c, d, a, b, x[3], 14, 0xf4d50d87);
  MD5_STEP(roundG, b, c, d, a, x[8], 20, 0x455a14ed);
  MD5_STEP(roundG, a, b, c, d, x[13], 5, 0xa9e3e905);
  MD5_STEP(roundG, d, a, b, c, x[2], 9, 0xfcefa3f8);
  MD5_STEP(roundG, c, d, a, b, x[7], 14, 0x676f02d9);
  MD5_STEP(roundG, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  MD5_STEP(roundH, a, b, c, d, x[5], 4, 0xfffa3942);
  MD5_STEP(roundH, d, a, b, c, x[8], 11, 0x8771f681);
  MD5_STEP(roundH, c, d, a, b, x[11], 16, 0x6d9d6122);
  MD5_STEP(roundH, b, c, d, a, x[14], 23, 0xfde5380c);
  MD5_STEP(roundH, a, b, c, d, x[1], 4, 0xa4beea44);
  MD5_STEP(roundH, d, a, b, c, x[4], 11, 0x4bdecfa9);
  MD5_STEP(roundH, c, d, a, b, x[7], 16, 0xf6bb4b60);
  MD5_STEP(roundH, b, c, d, a, x[10], 23, 0xbebfbc70);
  MD5_STEP(roundH, a, b, c, d, x[13], 4, 0x289b7ec6);
  MD5_STEP(roundH, d, a, b, c, x[0], 11, 0xeaa127fa);
  MD5_STEP(roundH, c, d, a, b, x[3], 16, 0xd4ef3085);
  MD5_STEP(roundH, b, c, d, a, x[6], 23, 0x04881d05);
  MD5_STEP(roundH, a, b, c, d, x[9], 4, 0xd9d4d039);
  MD5_STEP(roundH, d, a, b, c, x[12], 11, 0xe6db99e5);
  MD5_STEP(roundH, c, d, a, b, x[15], 16, 0x1fa27cf8);
  MD5_STEP(roundH, b, c, d, a, x[2], 23, 0xc4ac5665);

  MD5_STEP(roundI, a, b, c, d, x[0], 6, 0xf4292244);
  MD5_STEP(roundI, d, a, b, c, x[7], 10, 0x432aff97);
  MD5_STEP(roundI, c, d, a, b, x[14], 15, 0xab9423a7);
  MD5_STEP(roundI, b, c, d, a, x[5], 21, 0xfc93a039);
  MD5_STEP(roundI, a, b, c, d, x[12], 6, 0x655b59c3);
  MD5_STEP(roundI, d, a, b, c, x[3], 10, 0x8f0ccc92);
  MD5_STEP(roundI, c, d, a, b, x[10], 15, 0xffeff47d);
  MD5_STEP(roundI, b, c, d, a, x[1], 21, 0x85845dd1);
  MD5_STEP(roundI, a, b, c, d, x[8], 6, 0x6fa87e4f);
  MD5_STEP(roundI, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  MD5_STEP(roundI, c, d, a, b, x[6], 15, 0xa3014314);
  MD5_STEP(roundI, b, c, d, a, x[13], 21, 0x4e0811a1);
  MD5_STEP(roundI, a, b, c, d, x[4], 6, 0xf7537e82);
  MD5_STEP(roundI, d, a, b, c, x[11], 10, 0xbd3af235);
  MD5_STEP(roundI, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  MD5_STEP(roundI, b, c, d, a, x[9], 21, 0xeb86d391);

  // The old state is added in, not replaced; otherwise the steps could be run backwards from the
  // result.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef MD5_STEP

void Md5::update(const void* data, size_t count) {
  auto   in   = static_cast<const uint8_t*>(data);
  // The fill level must be taken before the count grows. The low word is enough for a value modulo
  // 64: after 70 bytes it holds 560, and 560 >> 3 & 63 is 6.
  size_t used = (bitCount[0] >> 3) & 63;

  const uint64_t bits = (uint64_t(bitCount[1]) << 32 | bitCount[0]) + uint64_t(count) * 8;
  bitCount[0]         = uint32_t(bits);
  bitCount[1]         = uint32_t(bits >> 32);

  if(used > 0) {
    // With 60 bytes waiting and 10 arriving, take is 4: the buffer is hashed and the remaining 6
    // bytes end up at its start.
    const size_t take = count < 64 - used ? count : 64 - used;
    std::memcpy(buffer + used, in, take);
    in += take;
    count -= take;
    used += take;
    if(used < 64)
      return;
    transform(buffer);
  }
  // The buffer holds nothing pending by now, so whole blocks are hashed straight from the input.
  for(; count >= 64; count -= 64, in += 64)
    transform(in);
  if(count > 0)
    std::memcpy(buffer, in, count);
}

void Md5::finish(uint8_t (&out)[DigestSize]) {
  // The length is saved first, because update counts the padding as if it were message.
  uint8_t length[8];
  storeLe32(length, bitCount[0]);
  storeLe32(length + 4, bitCount[1]);

  // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the original length.
  static constexpr uint8_t padding[64] = {0x80};
  const size_t             used        = (bitCount[0] >> 3) & 63;
  // The padding is 1 to 64 bytes long, as the 0x80 is always needed. With 3 bytes waiting it is
  // 53, and the 8 length bytes complete the block; with 60 waiting it is 60, which spills into a
  // second block.
  update(padding, used < 56 ? 56 - used : 120 - used);
  update(length, sizeof(length));

  for(int i = 0; i < 4; ++i)
    storeLe32(out + 4 * i, state[i]);
}

void Md5::digest(uint8_t (&out)[DigestSize]) const {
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
  // A signal can interrupt the read before any data arrives, which is no reason to reject the
  // file.
  do {
    got = ::read(fd, text, sizeof(text));
  } while(got < 0 && errno == EINTR);
  ::close(fd);
  // This also catches a failed read, where got is -1.
  if(got < 32)
    return false;

  for(ssize_t i = 0; i < got; ++i) {
    // The character tests are undefined for negative values, which a plain char may hold.
    const auto c = static_cast<unsigned char>(text[i]);
    if(i < 32 ? !std::isxdigit(c) : !std::isspace(c))
      return false;
  }

  size_t pos  = 0;
  guid[pos++] = '{';
  for(int i = 0; i < 32; ++i) {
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
  // When the processor does not offer this leaf, level and revision stay 0.
  if(__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    unsigned family = (eax >> 8) & 0xF;
    unsigned model  = (eax >> 4) & 0xF;
    // For eax = 0x000906EA the family is 6, the model 0x90 + 0xE = 0x9E and the stepping 0xA, so
    // revision becomes 0x9E0A.
    if(family == 0xF)
      family += (eax >> 20) & 0xFF;
    if(family == 0x6 || family >= 0xF)
      model += ((eax >> 16) & 0xF) << 4;
    level    = uint16_t(family);
    revision = uint16_t(model << 8 | (eax & 0xF));
  }
#endif
  return {uint8_t(arch),       uint8_t(arch >> 8), uint8_t(level),
          uint8_t(level >> 8), uint8_t(revision),  uint8_t(revision >> 8)};
}

}

void machineId(char (&out)[Md5::HexDigestSize], std::span<const std::filesystem::path> idFiles) {
  char guid[39] = {};
  for(const auto& file : idFiles) {
    if(readMachineGuid(file, guid))
      break;
    std::memset(guid, 0, sizeof(guid));
  }

  const auto cpu = processorDescription();
  Md5        md5;
  md5.update(cpu.data(), cpu.size());
  // All 39 bytes go in, NUL included, so a real GUID and the zero field have the same length.
  md5.update(guid, sizeof(guid));
  md5.hexDigest(out);
  // Index 31 is the last digit; the NUL at index 32 stays.
  out[Md5::HexDigestSize - 2] = '0';
}

void machineId(char (&out)[Md5::HexDigestSize]) {
  static const std::filesystem::path files[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  machineId(out, files);
}
