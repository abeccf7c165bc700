/*
 * Gives a new brush its starting colours and channel switches, and compares brush records in two
 * ways. The ordinary comparison uses float equality for the scalar settings, and takes in the
 * mirror planes through the Symmetry operator. The stricter one goes through the sameBits helpers,
 * so it can still match a copy that the ordinary one rejects.
 */
#include "paint/brushsettings.h"

#include <bit>
#include <cstring>

bool Symmetry::operator!=(const Symmetry& other) const {
  // A NaN position makes a Symmetry differ even from itself, and so the whole brush record too.
  return axes != other.axes || x != other.x || y != other.y || z != other.z;
}

// Both lists go by position in channel order; a channel without an entry would start disabled.
BrushSettings::BrushSettings()
  : colors{
      {1, 1, 1, 1},                                 // Albedo
      {0, 0, 0, 0},                                 // Normal
      {0, 0, 0, 1},                                 // Metallic
      {1, 1, 1, 1},                                 // Roughness
      {0, 0, 0, 0},                                 // Ambient
      {128.f / 255.f, 128.f / 255.f, 128.f / 255.f, 0.5f}, // Displacement
      {0, 0, 0, 0},                                 // Emmission
    },
    // Brushes paint only albedo, metallic, roughness and displacement.
    enables{1, 0, 1, 1, 0, 1, 0} {}

bool BrushSettings::operator==(const BrushSettings& o) const {
  return tool == o.tool && size == o.size && angle == o.angle && spacing == o.spacing && flow == o.flow &&
         sizeJitter == o.sizeJitter && angleJitter == o.angleJitter && flowJitter == o.flowJitter &&
         hardness == o.hardness && opacity == o.opacity && std::memcmp(colors, o.colors, sizeof(colors)) == 0 &&
         std::memcmp(enables, o.enables, sizeof(enables)) == 0 && maskValue == o.maskValue &&
         brushImage == o.brushImage && directional == o.directional && !(symmetry != o.symmetry);
}

namespace {

// 0.0f and -0.0f are equal as floats but differ here: 0x00000000 against 0x80000000.
bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool sameBits(const Vec4& a, const Vec4& b) {
  return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.w, b.w);
}

} // namespace

bool BrushSettings::identical(const BrushSettings& o) const {
  for(int c = 0; c < ChannelCount; ++c)
    if(!sameBits(colors[c], o.colors[c]) || enables[c] != o.enables[c])
      return false;
  // Fields are named one by one because padding follows tool, enables and directional. A new
  // uint8_t could fit there without changing the asserted 188 bytes, so add it to both comparisons
  // by hand.
  return tool == o.tool && sameBits(size, o.size) && sameBits(angle, o.angle) && sameBits(spacing, o.spacing) &&
         sameBits(flow, o.flow) && sameBits(sizeJitter, o.sizeJitter) && sameBits(angleJitter, o.angleJitter) &&
         sameBits(flowJitter, o.flowJitter) && sameBits(hardness, o.hardness) && sameBits(opacity, o.opacity) &&
         sameBits(maskValue, o.maskValue) && brushImage == o.brushImage && directional == o.directional &&
         symmetry.axes == o.symmetry.axes && sameBits(symmetry.x, o.symmetry.x) && sameBits(symmetry.y, o.symmetry.y) &&
         sameBits(symmetry.z, o.symmetry.z);
}
