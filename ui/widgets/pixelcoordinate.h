#pragma once

#include <cmath>
#include <limits>

// A computed position truncated to a whole pixel. Colours that come from files or fields may hold
// NaN or huge components; their markers land at 0 or at the edge of the int range instead of
// reaching an undefined conversion.
inline int pixelCoordinate(double x) {
  if(std::isnan(x))
    return 0;
  constexpr double limit = double(std::numeric_limits<int>::max() / 2);
  return int(std::fmax(-limit, std::fmin(limit, x)));
}
