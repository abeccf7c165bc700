#pragma once

// Counts over pictures read back as float RGBA, for comparing two ways of drawing one view.

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ZorvaTest {

// Pixels that differ from the background by more than 0.02 summed over red, green and blue.
inline size_t coveredPixels(const std::vector<std::array<float, 4>>& px, std::array<float, 3> background = {0, 0, 0}) {
  size_t n = 0;
  for(const auto& p : px)
    if(std::fabs(p[0] - background[0]) + std::fabs(p[1] - background[1]) + std::fabs(p[2] - background[2]) > 0.02f)
      ++n;
  return n;
}

// Pixels whose colour differs by more than 3/255 in some component.
inline size_t differingPixels(const std::vector<std::array<float, 4>>& a, const std::vector<std::array<float, 4>>& b) {
  size_t n = 0;
  for(size_t i = 0; i < a.size(); ++i)
    for(int c = 0; c < 3; ++c)
      if(std::fabs(a[i][c] - b[i][c]) > 3.f / 255) {
        ++n;
        break;
      }
  return n;
}

}
