#pragma once

#include "platform/gfx/sampler.h"
#include "platform/gfx/textureformat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tempest {

// Converts `count` packed texels between two colour formats. Components are matched by position;
// missing green and blue become 0, a missing alpha becomes 1 (opaque), extra ones are dropped.
// Values of the same component type are copied bit for bit; otherwise they go through float,
// clamped to [0, 1] and rounded when the target is unsigned normalised.
void convertTexels(TextureFormat from, const void* src, TextureFormat to, void* dst, size_t count);

// An opaque 8-bit RGBA picture in fewer components, read back exactly through `read`: R8 read
// as (r, r, r, 1) when it is grey, RG8 holding red and blue read as (r, r, g, 1) when its red
// and green are equal. `texels` stay empty when it needs all four (some alpha below 255, or red
// and green differ somewhere).
struct PackedTexels {
    TextureFormat        format = TextureFormat::RGBA8;
    ComponentMapping     read;
    std::vector<uint8_t> texels;
};
PackedTexels packOpaqueRgba8(const uint8_t* rgba, size_t count);

float    halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);

}
