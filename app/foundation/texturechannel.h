#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The channels of a texture set. The numbers index channel targets, the outputs a compiled
// program stores, a project's export map and the channel records of paint-mesh files, and
// the shaders that draw them; they never change.
struct TextureChannel {
    enum Index : uint8_t {
      Albedo       = 0,
      Normal       = 1,
      Metallic     = 2,
      Roughness    = 3,
      Ambient      = 4,
      Displacement = 5,
      Emission     = 6,
    };
    static constexpr size_t Count = 7;

    // Metallic, Roughness, Ambient and Displacement hold one value instead of a colour.
    static constexpr bool isScalar(size_t channel) { return channel >= Metallic && channel <= Displacement; }

    // The channels a brush paints, in the order of the brush panel's rows: Albedo with a colour,
    // the others with a number. Normal, Ambient and Emission are never painted.
    static constexpr std::array<uint8_t, 4> Paintable = {Albedo, Metallic, Roughness, Displacement};
    static constexpr bool                   isPaintable(size_t channel) {
                        for(const uint8_t c : Paintable)
        if(c == channel)
          return true;
      return false;
    }
};
