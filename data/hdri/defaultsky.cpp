/*
 * Computes the sky image pixel by pixel: the pixel's centre becomes a longitude and latitude, the
 * latitude selects a colour from a sky or ground gradient, and pixels inside the sun's angular
 * radius are overwritten with the sun's colour. The same angle-to-vector conversion serves pixels
 * and sun, so the disc is centred where sunDirection points.
 */
#include "data/hdri/defaultsky.h"

#include <algorithm>
#include <cmath>

namespace DefaultSky {

namespace {

constexpr double Pi = 3.14159265358979323846;

std::array<double, 3> direction(double lon, double lat) {
  return {std::sin(lon) * std::cos(lat), std::cos(lon) * std::cos(lat), std::sin(lat)};
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

}

std::array<double, 3> sunDirection() {
  return direction(SunLongitudeDegrees * Pi / 180, SunLatitudeDegrees * Pi / 180);
}

std::vector<float> render() {
  const std::array<double, 3> horizon = {0.85, 0.90, 1.00};
  const std::array<double, 3> zenith  = {0.20, 0.40, 0.90};
  const std::array<double, 3> ground  = {0.20, 0.17, 0.14};
  const std::array<double, 3> nadir   = {0.08, 0.07, 0.06};
  const std::array<double, 3> sun     = sunDirection();
  const double                cosSun  = std::cos(SunRadiusDegrees * Pi / 180);

  std::vector<float> px(size_t(Width) * Height * 3);
  for(uint32_t i = 0; i < Height; ++i) {
    // Sampling at row centres keeps lat off the poles: row 0 gives about 89.65 degrees, not 90.
    const double lat = (0.5 - (i + 0.5) / Height) * Pi;
    for(uint32_t j = 0; j < Width; ++j) {
      const double                lon = 2 * Pi * (j + 0.5) / Width - Pi;
      const std::array<double, 3> d   = direction(lon, lat);
      const double                up  = std::sin(lat);
      std::array<double, 3>       c;
      // The square root concentrates the sky's change near the horizon: up = 0.25 is already
      // halfway to the zenith colour.
      for(size_t k = 0; k < 3; ++k)
        c[k] = up >= 0 ? mix(horizon[k], zenith[k], std::sqrt(up)) : mix(ground[k], nadir[k], -up);
      // Both vectors have unit length, so their dot product is the cosine of the angle between
      // them and grows towards the sun's centre.
      if(d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2] >= cosSun)
        c = {SunRadiance, SunRadiance * 0.95, SunRadiance * 0.90};
      float* out = &px[(size_t(i) * Width + j) * 3];
      for(size_t k = 0; k < 3; ++k)
        out[k] = float(c[k]);
    }
  }
  return px;
}

}
