#pragma once

#include "platform/core/iodevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tempest {

// A CPU-side image: width, height, pixel format and tightly packed rows (top row first,
// no padding, 16-bit and float components in native byte order).
//
// Loading reads PNG (8 and 16 bits, 1 to 4 components; palette and low-bit-depth images
// are expanded to 8 bits), JPEG, TGA and Radiance HDR. Saving writes PNG, JPEG and TGA.
// Failures throw std::system_error of SystemErrCategory: InvalidArgument for data that
// cannot be decoded or encoded (corrupt, truncated, unknown format, too large), the file
// layer's codes for files that cannot be opened, DiskError for short writes.
class Pixmap final {
  public:
    // The numeric values are stored and compared by callers: keep them.
    enum class Format : uint8_t {
      R       = 0,
      RG      = 1,
      RGB     = 2,
      RGBA    = 3,
      R16     = 4,
      RG16    = 5,
      RGB16   = 6,
      RGBA16  = 7,
      R32F    = 8,
      RG32F   = 9,
      RGB32F  = 10,
      RGBA32F = 11,
    };

    // Images larger than this on either side, or whose pixels would take more than
    // MaxBytes, are refused before any pixel is decoded: a corrupt header must not
    // make the loader allocate gigabytes.
    static constexpr uint32_t MaxSide  = 16384;
    static constexpr size_t   MaxBytes = size_t(1) << 30;

    Pixmap() = default;
    // Zero-filled image. Throws InvalidArgument beyond the size limits.
    Pixmap(uint32_t w, uint32_t h, Format format);
    explicit Pixmap(const char* utf8Path);
    explicit Pixmap(const std::string& utf8Path);
    // Decodes one image from the device. A PNG is consumed exactly, so whatever follows
    // it in the stream is left for the next reader; the other formats have no reliable
    // end marker and take the rest of the stream.
    explicit Pixmap(IDevice& input);

    Pixmap(const Pixmap&)            = default;
    Pixmap& operator=(const Pixmap&) = default;
    Pixmap(Pixmap&& other) noexcept;
    Pixmap& operator=(Pixmap&& other) noexcept;

    // ext names the file format: "png", "jpeg" or "jpg", "tga" (any letter case); null
    // or empty means PNG. PNG keeps 8 and 16 bits and writes float images as 16 bits;
    // JPEG and TGA are 8 bits per component. Float values are clamped to [0, 1].
    void save(const char* utf8Path, const char* ext = nullptr) const;
    void save(const std::string& utf8Path, const char* ext = nullptr) const;
    void save(ODevice& out, const char* ext = nullptr) const;

    bool        isEmpty() const { return width == 0 || height == 0; }
    uint32_t    w() const { return width; }
    uint32_t    h() const { return height; }
    Format      format() const { return fmt; }
    void*       data() { return pixels.data(); }
    const void* data() const { return pixels.data(); }
    size_t      dataSize() const { return pixels.size(); }

    static uint32_t componentCount(Format f);
    static uint32_t bytesPerComponent(Format f);
    static uint32_t bytesPerPixel(Format f) { return componentCount(f) * bytesPerComponent(f); }
    static bool     isFloat(Format f) { return bytesPerComponent(f) == 4; }
    // The format with the given component count (1 to 4) and component size (1, 2 or 4 bytes).
    static Format formatOf(uint32_t components, uint32_t bytesPerComponent);
    // Whether an image of this size and format stays within MaxSide and MaxBytes.
    static bool fitsLimits(uint32_t w, uint32_t h, Format f);

    friend bool operator==(const Pixmap& a, const Pixmap& b);

  private:
    // Same pixels re-encoded with another component size (1, 2 or 4 bytes), same component count.
    Pixmap converted(uint32_t bytesPerComponent) const;

    uint32_t             width  = 0;
    uint32_t             height = 0;
    Format               fmt    = Format::RGBA;
    std::vector<uint8_t> pixels;
};

}
