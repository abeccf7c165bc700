#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The default environment: an equirectangular sky whose only strong light is a sun disc at a
// fixed direction, so that lighting (and its tests) know where the light comes from.
//
// Directions follow the environment maps' convention: longitude b in [-pi, pi) across the
// width, latitude a from +pi/2 (top row) to -pi/2 (bottom row), and
// direction(b, a) = (sin b cos a, cos b cos a, sin a), z up.
namespace DefaultSky {

inline constexpr uint32_t Width  = 512;
inline constexpr uint32_t Height = 256;

// The sun: 45 degrees of longitude, 35 degrees above the horizon, 2.5 degrees of angular
// radius, about 60 times brighter than the brightest sky.
inline constexpr double SunLongitudeDegrees = 45;
inline constexpr double SunLatitudeDegrees  = 35;
inline constexpr double SunRadiusDegrees    = 2.5;
inline constexpr float  SunRadiance         = 60;

// Unit vector towards the sun.
std::array<double, 3> sunDirection();

// Width x Height RGB float pixels, row after row, top row first.
std::vector<float> render();

}
