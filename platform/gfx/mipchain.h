#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tempest {

// The mip chain of an 8-bit RGBA picture made on the processor, each level filtered from the one
// above as a linear blit does it (a 2 x 2 average where the level above has even sides, in the
// fixed-point steps of the software driver), so that an upload of it runs no blit on the device. Every level from the
// picture itself down to 1 x 1, largest first, each tightly packed.
std::vector<uint8_t> mipChainRgba8(const uint8_t* texels, uint32_t w, uint32_t h);

// The texels of all the levels of a full chain, the picture's own included.
size_t mipChainTexelCount(uint32_t w, uint32_t h);

}
