#include "platform/image/datacoverage.h"

#include "platform/image/imageerror.h"

#include <algorithm>
#include <cstring>

namespace Tempest {

namespace {

[[noreturn]] void truncated() { throwImageError("invalid image: truncated data"); }

// A cursor over the file that reads zero past the end, like the decoder does, so that the
// walk sees the same bytes the decoder will.
class ByteCursor final {
  public:
    ByteCursor(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool    atEnd() const { return pos >= size; }
    size_t  left() const { return size - pos; }
    size_t  offset() const { return pos; }
    uint8_t get() { return pos < size ? data[pos++] : 0; }
    // Steps over n bytes that must all be present.
    void need(uint64_t n) {
      if(n > left())
        truncated();
      pos += size_t(n);
    }

  private:
    const uint8_t* data;
    size_t         size;
    size_t         pos = 0;
};

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// One header line as the decoder reads it: up to the newline or the end of the data, at
// most 1023 characters kept. Answers whether the line is empty (the end of the header).
bool hdrLineIsEmpty(ByteCursor& in) {
  constexpr size_t MaxKept = 1023;
  size_t           kept    = 0;
  uint8_t          first   = 0;
  uint8_t          c       = in.get();
  while(!in.atEnd() && c != '\n') {
    if(kept++ == 0)
      first = c;
    if(kept == MaxKept) {
      while(!in.atEnd() && in.get() != '\n') {
      }
      break;
    }
    c = in.get();
  }
  return kept == 0 || first == 0;
}

void checkHdrScanline(ByteCursor& in, uint32_t w) {
  for(int channel = 0; channel < 4; ++channel) {
    uint32_t x = 0;
    while(x < w) {
      if(in.atEnd())
        truncated();
      uint32_t count = in.get();
      uint64_t bytes = count;
      if(count > 128) {
        count -= 128;
        bytes = 1;
      }
      if(count == 0 || count > w - x)
        throwImageError("invalid image: bad run-length data");
      in.need(bytes);
      x += count;
    }
  }
}

}

void checkTgaCoverage(const uint8_t* d, size_t size) {
  if(size < 18)
    truncated();
  const uint32_t idLength   = d[0];
  const bool     mapped     = d[1] != 0;
  const uint32_t type       = d[2];
  const uint32_t mapStart   = le16(d + 3);
  const uint32_t mapLength  = le16(d + 5);
  const uint32_t entryBits  = d[7];
  const uint64_t pixels     = uint64_t(le16(d + 12)) * le16(d + 14);
  const uint32_t pixelBytes = (uint32_t(d[16]) + 7) / 8;

  ByteCursor in(d, size);
  in.need(18 + uint64_t(idLength));
  if(mapped)
    in.need(mapStart + uint64_t(mapLength) * ((entryBits + 7) / 8));
  if(type < 8) {
    in.need(pixels * pixelBytes);
    return;
  }
  // Run-length packets: a header byte, then one pixel repeated or up to 128 literal ones. A
  // packet may run on past the last pixel; the decoder stops there.
  uint64_t left = pixels;
  while(left > 0) {
    if(in.atEnd())
      truncated();
    const uint8_t  head  = in.get();
    const uint64_t count = 1 + (head & 0x7F);
    in.need((head & 0x80) != 0 ? pixelBytes : count * pixelBytes);
    left -= std::min(count, left);
  }
}

void checkHdrCoverage(const uint8_t* data, size_t size, uint32_t w, uint32_t h) {
  ByteCursor in(data, size);
  hdrLineIsEmpty(in); // the "#?RADIANCE" line
  while(!hdrLineIsEmpty(in)) {
  }
  hdrLineIsEmpty(in); // the resolution line
  const uint64_t flatBytes = uint64_t(w) * h * 4;
  if(w < 8 || w >= 32768) {
    in.need(flatBytes);
    return;
  }
  for(uint32_t y = 0; y < h; ++y) {
    const size_t at = in.offset();
    in.need(4);
    const uint8_t* head = data + at;
    if(head[0] != 2 || head[1] != 2 || (head[2] & 0x80) != 0) {
      // Not run-length encoded: the decoder reads the whole image flat from here on.
      if(flatBytes > size - at)
        truncated();
      return;
    }
    if((uint32_t(head[2]) << 8 | head[3]) != w)
      throwImageError("invalid image: bad scanline length");
    checkHdrScanline(in, w);
  }
}

}
