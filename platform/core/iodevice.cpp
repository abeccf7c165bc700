/*
 * Reads from and appends to bytes in memory. The reader moves one position through a block it does
 * not own, so that block must outlive it. Each move is clamped, which keeps pos between 0 and sz.
 */
#include "platform/core/iodevice.h"

#include <algorithm>
#include <cstring>

namespace Tempest {

MemReader::MemReader(const void* data, size_t size) : data(static_cast<const uint8_t*>(data)), sz(size) {}

MemReader::MemReader(const std::vector<uint8_t>& d) : MemReader(d.data(), d.size()) {}

MemReader::MemReader(std::string_view d) : MemReader(d.data(), d.size()) {}

size_t MemReader::read(void* dest, size_t count) {
  // The difference cannot wrap, as pos never exceeds sz: with sz 10 and pos 8, a request for 5
  // gives 2.
  const size_t n = std::min(count, sz - pos);
  if(n > 0)
    std::memcpy(dest, data + pos, n);
  pos += n;
  return n;
}

size_t MemReader::skip(size_t count) {
  const size_t n = std::min(count, sz - pos);
  pos += n;
  return n;
}

size_t MemReader::unget(size_t count) {
  const size_t n = std::min(count, pos);
  pos -= n;
  return n;
}

MemWriter::MemWriter(std::vector<uint8_t>& out) : out(out) {}

size_t MemWriter::write(const void* src, size_t count) {
  auto p = static_cast<const uint8_t*>(src);
  out.insert(out.end(), p, p + count);
  return count;
}

}
