#pragma once

#include "platform/gfx/abstractgraphicsapi.h"
#include "platform/gfx/textureformat.h"

#include <array>
#include <cstdint>

// The texture formats this device renders intermediate results in: one row per precision
// (8-bit, 16-bit, 32-bit float), one column per component count. Filled once per device.
struct AttachmentFormats {
    enum Row : uint8_t {
      Bits8   = 0,
      Bits16  = 1,
      Float32 = 2,
    };

    std::array<std::array<Tempest::TextureFormat, 4>, 3> rows = {};

    // Fills one row: column n - 1 holds the supported format with the fewest components that is
    // at least n, or the four-component format when the device renders none of them.
    void pick(Row row, uint8_t bits, bool isFloat, const Tempest::AbstractGraphicsApi::Props& props);

    // All three rows, the float row first, then 16 bits, then 8 bits.
    static AttachmentFormats forDevice(const Tempest::AbstractGraphicsApi::Props& props);
};
