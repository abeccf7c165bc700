/*
 * Keeps an image as one packed byte buffer and moves it between that buffer and image files.
 * Loading takes the first eight bytes: a PNG signature hands the rest of the stream to PngCodec,
 * anything else is gathered in memory for StbCodec. Saving picks a codec from the extension and
 * first narrows components the target cannot hold. The number behind Format encodes both component
 * count and component size, and the limits, buffer sizes and conversions are computed from it.
 */
#include "platform/image/pixmap.h"

#include "platform/core/errors.h"
#include "platform/core/file.h"
#include "platform/image/imageerror.h"
#include "platform/image/pngcodec.h"
#include "platform/image/stbcodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <system_error>
#include <utility>

namespace Tempest {

namespace {

enum class FileType { Png, Jpeg, Tga };

FileType fileTypeOf(const char* ext) {
  if(ext == nullptr || ext[0] == '\0' || strcasecmp(ext, "png") == 0)
    return FileType::Png;
  if(strcasecmp(ext, "jpeg") == 0 || strcasecmp(ext, "jpg") == 0)
    return FileType::Jpeg;
  if(strcasecmp(ext, "tga") == 0)
    return FileType::Tga;
  throwImageError(std::string("unable to save image: unknown format \"") + ext + "\"");
}

// Component conversions between the three storage sizes. Integer to integer rounds to the
// nearest level; float input is clamped to [0, 1] (NaN counts as 0).
double unitOf(const uint8_t* src, uint32_t bytes) {
  if(bytes == 1)
    return *src / 255.0;
  if(bytes == 2) {
    uint16_t v;
    // Copied rather than read through a cast pointer, which would break the aliasing and alignment
    // rules for a byte buffer.
    std::memcpy(&v, src, 2);
    return v / 65535.0;
  }
  float v;
  std::memcpy(&v, src, 4);
  // Negated on purpose: every ordered comparison with NaN is false, so NaN stops here, while a
  // test for v <= 0 would let it fall through and become 1.0.
  if(!(v > 0.f))
    return 0.0;
  return v < 1.f ? double(v) : 1.0;
}

void storeComponent(uint8_t* dst, uint32_t bytes, const uint8_t* src, uint32_t srcBytes) {
  if(bytes == 4) {
    const float v = float(unitOf(src, srcBytes));
    std::memcpy(dst, &v, 4);
    return;
  }
  if(srcBytes == 1 && bytes == 2) {
    // 65535 / 255 is exactly 257, so integers suffice: 128 becomes 32896 and 255 becomes 65535.
    const uint16_t v = uint16_t(*src * 257);
    std::memcpy(dst, &v, 2);
    return;
  }
  const double   scale = (bytes == 1) ? 255.0 : 65535.0;
  // unitOf stays within [0, 1], so the level fits the target. Going to 8 bits, 32896 gives 128
  // again, and float 0.5 gives 127.5, which lround takes up to 128.
  const uint32_t level = uint32_t(std::lround(unitOf(src, srcBytes) * scale));
  if(bytes == 1) {
    *dst = uint8_t(level);
  } else {
    const uint16_t v = uint16_t(level);
    std::memcpy(dst, &v, 2);
  }
}

}

// The limits apply even to empty sizes, so 20000x0 throws. Within them, one zero side leaves both
// at 0 with no pixels: 5x0 becomes 0x0, though the format is kept.
Pixmap::Pixmap(uint32_t w, uint32_t h, Format format) : fmt(format) {
  if(!fitsLimits(w, h, format))
    throwImageError("image too large: " + std::to_string(w) + "x" + std::to_string(h));
  if(w == 0 || h == 0)
    return;
  width  = w;
  height = h;
  pixels.assign(size_t(w) * h * bytesPerPixel(format), 0);
}

Pixmap::Pixmap(const char* utf8Path) {
  RFile file(utf8Path);
  try {
    *this = Pixmap(static_cast<IDevice&>(file));
  } catch(const std::system_error& e) {
    if(e.code() != make_error_code(SystemErrc::InvalidArgument))
      throw;
    // Name the file: the decoder only saw bytes.
    std::string       detail = e.what();
    // what() normally ends with the code's message. It is cut off so that the path follows the
    // detail directly instead of coming after that message.
    const std::string suffix = ": " + e.code().message();
    if(detail.ends_with(suffix))
      detail.resize(detail.size() - suffix.size());
    throwImageError(detail + ": " + utf8Path);
  }
}

Pixmap::Pixmap(const std::string& utf8Path) : Pixmap(utf8Path.c_str()) {}

Pixmap::Pixmap(IDevice& input) {
  uint8_t      head[PngCodec::SignatureSize] = {};
  const size_t got                           = input.read(head, sizeof(head));
  if(PngCodec::isSignature(head, got)) {
    *this = PngCodec::readAfterSignature(input);
    return;
  }

  // The bytes taken for the signature test go back in front, since StbCodec needs the file from
  // its first byte. A file shorter than a signature also comes this way.
  std::vector<uint8_t> bytes(head, head + got);
  bytes.reserve(std::min(input.remaining(), MaxBytes) + got);
  uint8_t chunk[64 * 1024];
  for(;;) {
    const size_t n = input.read(chunk, sizeof(chunk));
    if(n == 0)
      break;
    // Tested before the insert, so the buffer never grows past MaxBytes whatever remaining()
    // announced.
    if(bytes.size() + n > MaxBytes)
      throwImageError("invalid image: file too large");
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  *this = StbCodec::read(bytes.data(), bytes.size());
}

// A defaulted move would copy the sizes and leave the source claiming dimensions with no pixels
// behind them.
Pixmap::Pixmap(Pixmap&& other) noexcept
  : width(std::exchange(other.width, 0)), height(std::exchange(other.height, 0)), fmt(other.fmt),
    pixels(std::move(other.pixels)) {
  other.pixels.clear();
}

Pixmap& Pixmap::operator=(Pixmap&& other) noexcept {
  // Without this test, a self-move would zero its own size and then clear its pixels.
  if(this != &other) {
    width  = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    fmt    = other.fmt;
    pixels = std::move(other.pixels);
    other.pixels.clear();
  }
  return *this;
}

void Pixmap::save(const char* utf8Path, const char* ext) const {
  // Encode first, so a failure to encode never leaves a truncated file behind.
  std::vector<uint8_t> encoded;
  MemWriter            mem(encoded);
  save(mem, ext);

  WFile file(utf8Path);
  if(file.write(encoded.data(), encoded.size()) != encoded.size() || !file.flush())
    throwImageWriteError(std::string("unable to write file: ") + utf8Path);
}

void Pixmap::save(const std::string& utf8Path, const char* ext) const { save(utf8Path.c_str(), ext); }

void Pixmap::save(ODevice& out, const char* ext) const {
  const FileType type = fileTypeOf(ext);
  const uint32_t bpc  = bytesPerComponent(fmt);
  switch(type) {
  case FileType::Png:
    // PngCodec::write refuses 4-byte components, so floats go out as 16 bits.
    if(bpc == 4)
      PngCodec::write(converted(2), out);
    else
      PngCodec::write(*this, out);
    break;
  case FileType::Jpeg:
    StbCodec::writeJpeg(bpc == 1 ? *this : converted(1), out);
    break;
  case FileType::Tga:
    StbCodec::writeTga(bpc == 1 ? *this : converted(1), out);
    break;
  }
}

// Formats lie in rows of four, one row per component size. RGB16 is 6: 6 % 4 + 1 gives 3
// components and 6 / 4 gives row 1, 2 bytes each; formatOf reverses this.
uint32_t Pixmap::componentCount(Format f) { return uint32_t(f) % 4 + 1; }

uint32_t Pixmap::bytesPerComponent(Format f) {
  switch(uint32_t(f) / 4) {
  case 0:
    return 1;
  case 1:
    return 2;
  default:
    return 4;
  }
}

Pixmap::Format Pixmap::formatOf(uint32_t components, uint32_t bpc) {
  if(components < 1 || components > 4)
    throwImageError("invalid component count: " + std::to_string(components));
  uint32_t row = 0;
  switch(bpc) {
  case 1:
    row = 0;
    break;
  case 2:
    row = 1;
    break;
  case 4:
    row = 2;
    break;
  default:
    throwImageError("invalid component size: " + std::to_string(bpc));
  }
  return Format(row * 4 + components - 1);
}

bool Pixmap::fitsLimits(uint32_t w, uint32_t h, Format f) {
  if(uint32_t(f) > uint32_t(Format::RGBA32F))
    return false;
  // Bounding the sides first keeps the product below small enough for a 64-bit size_t. The largest
  // square, 16384x16384, just fits as RGBA (exactly 1 GiB) and is refused as RGBA16.
  if(w > MaxSide || h > MaxSide)
    return false;
  return size_t(w) * h * bytesPerPixel(f) <= MaxBytes;
}

Pixmap Pixmap::converted(uint32_t bpc) const {
  const Format   target   = formatOf(componentCount(fmt), bpc);
  const uint32_t srcBytes = bytesPerComponent(fmt);
  Pixmap         out(width, height, target);
  const size_t   count = size_t(width) * height * componentCount(fmt);
  const uint8_t* src   = pixels.data();
  uint8_t*       dst   = out.pixels.data();
  for(size_t i = 0; i < count; ++i)
    storeComponent(dst + i * bpc, bpc, src + i * srcBytes, srcBytes);
  return out;
}

bool operator==(const Pixmap& a, const Pixmap& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels && (a.isEmpty() || a.fmt == b.fmt);
}

}
