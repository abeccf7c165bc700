/*
 * Decodes JPEG, TGA and Radiance HDR files held in memory, and encodes 8-bit pixmaps as JPEG or
 * TGA, all through stb. Reading is a row of gates: the header decides the kind, stb reports the
 * dimensions, size limits and a check specific to the kind follow, and only then are pixels
 * decoded and copied into a Pixmap. For writing, stb feeds encoded bytes to a callback that notes
 * device failures in a sink, which the writers inspect once stb returns.
 */
#include "platform/image/stbcodec.h"

#include "platform/image/datacoverage.h"
#include "platform/image/decodelimits.h"
#include "platform/image/imageerror.h"
#include "platform/image/jpegmarkers.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>
#include <memory>

namespace Tempest {

namespace {

enum class Kind { Jpeg, Hdr, Tga, Unknown };

bool startsWith(const uint8_t* data, size_t size, const char* magic) {
  const size_t n = std::strlen(magic);
  return size >= n && std::memcmp(data, magic, n) == 0;
}

// TGA has no signature; this is the header check of the format itself (colour-map type,
// image type, pixel depth, non-zero size). It also rules out every other format the
// decoder library would otherwise try, whose magic numbers fail the second byte.
bool isPlausibleTga(const uint8_t* d, size_t size) {
  // The fixed TGA header takes 18 bytes; this keeps the indexing below, up to d[16], inside the
  // data.
  if(size < 18)
    return false;
  const uint8_t mapType = d[1], type = d[2], depth = d[16];
  if(mapType > 1)
    return false;
  // Types 9, 10 and 11 are the run-length encoded forms of 1, 2 and 3.
  const bool mapped = (type == 1 || type == 9);
  const bool plain  = (type == 2 || type == 3 || type == 10 || type == 11);
  if(!mapped && !plain)
    return false;
  // A colour map must be present exactly when the pixels are indices into one.
  if(mapped != (mapType == 1))
    return false;
  if(mapped) {
    // With a colour map, this is the bit size of a palette entry, and depth is that of an index.
    const uint8_t entry = d[7];
    if(entry != 15 && entry != 16 && entry != 24 && entry != 32)
      return false;
    if(depth != 8 && depth != 16)
      return false;
  } else if(depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
    return false;
  }
  // Sizes are little-endian: bytes 0x80, 0x02 give 0x0280, or 640.
  const unsigned w = unsigned(d[12]) | unsigned(d[13]) << 8;
  const unsigned h = unsigned(d[14]) | unsigned(d[15]) << 8;
  return w > 0 && h > 0;
}

// Formats with a signature are tried first; TGA comes last because it is recognised only by
// plausible field values.
Kind kindOf(const uint8_t* data, size_t size) {
  if(size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return Kind::Jpeg;
  if(startsWith(data, size, "#?RADIANCE\n") || startsWith(data, size, "#?RGBE\n"))
    return Kind::Hdr;
  if(isPlausibleTga(data, size))
    return Kind::Tga;
  return Kind::Unknown;
}

std::string reason() {
  // The null check matters because building a std::string from a null pointer is undefined.
  const char* r = stbi_failure_reason();
  return r != nullptr ? r : "unknown error";
}

// Lets unique_ptr return stb's buffer to stb, also when a later check throws.
struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

struct WriteSink {
    ODevice* out    = nullptr;
    bool     failed = false;
};

void writeToSink(void* ctx, void* data, int size) {
  auto sink = static_cast<WriteSink*>(ctx);
  // The callback has no way to tell stb to stop, so after the first failure the remaining chunks
  // are dropped here.
  if(sink->failed || size <= 0)
    return;
  // Exceptions are turned into the flag so that none unwinds through stb's encoder.
  try {
    if(sink->out->write(data, size_t(size)) != size_t(size))
      sink->failed = true;
  } catch(...) {
    sink->failed = true;
  }
}

void checkWritable(const Pixmap& img, const char* what) {
  if(img.isEmpty())
    throwImageError(std::string("unable to write ") + what + ": empty image");
  if(Pixmap::bytesPerComponent(img.format()) != 1)
    throwImageError(std::string("unable to write ") + what + ": unsupported pixel format");
  if(img.w() > uint32_t(INT_MAX) || img.h() > uint32_t(INT_MAX))
    throwImageError(std::string("unable to write ") + what + ": image too large");
}

}

Pixmap StbCodec::read(const uint8_t* data, size_t size) {
  // stb takes lengths as int; a larger size would be changed by the casts below.
  if(size > size_t(INT_MAX))
    throwImageError("invalid image: file too large");
  const Kind kind = kindOf(data, size);
  if(kind == Kind::Unknown)
    throwImageError("invalid image: unknown image format");

  int w = 0, h = 0, comp = 0;
  // Reads only the header, so the checks that follow can refuse an image before memory for its
  // pixels is allocated.
  if(stbi_info_from_memory(data, int(size), &w, &h, &comp) == 0)
    throwImageError("invalid image: " + reason());

  const bool hdr = (kind == Kind::Hdr);
  // HDR files always hold colour; the decoder returns it as three floats.
  if(hdr)
    comp = 3;
  if(w <= 0 || h <= 0 || comp < 1 || comp > 4)
    throwImageError("invalid image: bad header");
  const auto format = Pixmap::formatOf(uint32_t(comp), hdr ? 4 : 1);
  if(!Pixmap::fitsLimits(uint32_t(w), uint32_t(h), format))
    throwImageError("invalid image: image too large");
  if(!isPlausibleDecodedSize(size_t(w) * size_t(h) * Pixmap::bytesPerPixel(format), size))
    throwImageError("invalid image: too little data for its size");
  // This must precede decoding: stb can report success for a cut JPEG, so its result alone does
  // not prove the file complete.
  if(kind == Kind::Jpeg)
    checkJpegMarkers(data, size);
  else if(kind == Kind::Tga)
    checkTgaCoverage(data, size);
  else if(hdr)
    checkHdrCoverage(data, size, uint32_t(w), uint32_t(h));

  // Passing comp as the requested channel count makes the decoded layout match format; dcomp only
  // receives the file's own count and is not used.
  int                            dw = 0, dh = 0, dcomp = 0;
  std::unique_ptr<void, StbFree> pixels;
  if(hdr)
    pixels.reset(stbi_loadf_from_memory(data, int(size), &dw, &dh, &dcomp, comp));
  else
    pixels.reset(stbi_load_from_memory(data, int(size), &dw, &dh, &dcomp, comp));
  if(pixels == nullptr)
    throwImageError("invalid image: " + reason());
  // The copy below takes its length from w and h, so a decoder buffer of other dimensions could be
  // read past its end.
  if(dw != w || dh != h)
    throwImageError("invalid image: inconsistent header");

  Pixmap img(uint32_t(w), uint32_t(h), format);
  std::memcpy(img.data(), pixels.get(), img.dataSize());
  return img;
}

// Pixmaps with alpha are accepted, but stb's JPEG writer ignores that channel.
void StbCodec::writeJpeg(const Pixmap& img, ODevice& out) {
  checkWritable(img, "jpeg");
  WriteSink  sink{&out, false};
  const int  quality = 95;
  const bool ok      = stbi_write_jpg_to_func(writeToSink, &sink, int(img.w()), int(img.h()),
                                              int(Pixmap::componentCount(img.format())), img.data(), quality) != 0;
  // Tested before ok, because stb does not learn of device errors and may report success after
  // one.
  if(sink.failed)
    throwImageWriteError("unable to write jpeg: write failed");
  if(!ok)
    throwImageError("unable to write jpeg");
}

void StbCodec::writeTga(const Pixmap& img, ODevice& out) {
  checkWritable(img, "tga");
  WriteSink  sink{&out, false};
  const bool ok = stbi_write_tga_to_func(writeToSink, &sink, int(img.w()), int(img.h()),
                                         int(Pixmap::componentCount(img.format())), img.data()) != 0;
  if(sink.failed)
    throwImageWriteError("unable to write tga: write failed");
  if(!ok)
    throwImageError("unable to write tga");
}

}
