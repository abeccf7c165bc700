#pragma once

#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"

#include <cstddef>
#include <cstdint>

namespace Tempest {

// PNG over libpng. Reading pulls exactly the bytes of one PNG (up to and including the
// IEND chunk) from the device; libpng asks for chunk headers, bodies and CRCs one at a
// time, so nothing past the image is touched.
class PngCodec final {
  public:
    static constexpr size_t SignatureSize = 8;

    static bool isSignature(const uint8_t* head, size_t size);
    // Decodes a PNG whose 8-byte signature the caller has already taken from the device.
    static Pixmap readAfterSignature(IDevice& in);
    // 8- and 16-bit formats only.
    static void write(const Pixmap& img, ODevice& out);
};

}
