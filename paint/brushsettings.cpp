#include "paint/brushsettings.h"

#include <cstring>

bool Symmetry::operator!=(const Symmetry& other) const {
  return axes != other.axes || x != other.x || y != other.y || z != other.z;
}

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
