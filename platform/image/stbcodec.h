#pragma once

#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"

#include <cstddef>
#include <cstdint>

namespace Tempest {

// JPEG, TGA and Radiance HDR through stb. Only those three formats are accepted, even
// though the library behind it knows more: they are recognised by their headers before
// any decoder runs.
class StbCodec final {
  public:
    // HDR images decode to RGB32F, the others to 8 bits with the file's component count.
    static Pixmap read(const uint8_t* data, size_t size);
    // 8-bit formats only.
    static void writeJpeg(const Pixmap& img, ODevice& out);
    static void writeTga(const Pixmap& img, ODevice& out);
};

}
