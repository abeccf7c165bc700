#pragma once

#include "platform/gfx/textureformat.h"

#include <cstddef>
#include <cstdint>

namespace Tempest {

// Converts `count` packed texels between two colour formats. Components are matched by position;
// missing green and blue become 0, a missing alpha becomes 1 (opaque), extra ones are dropped.
// Values of the same component type are copied bit for bit; otherwise they go through float,
// clamped to [0, 1] and rounded when the target is unsigned normalised.
void convertTexels(TextureFormat from, const void* src, TextureFormat to, void* dst, size_t count);

float    halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);

}
