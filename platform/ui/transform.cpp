/*
 * Builds rotation matrices, with quarter turns free of rounding error.
 */
#include "platform/ui/transform.h"

#include <cmath>
#include <numbers>

namespace Tempest {

Transform Transform::rotation(float degrees) {
  // Quarter turns are exact, so rotated rectangles land on whole pixels.
  const double turns = std::fmod(double(degrees), 360.0);
  double       c = 0, s = 0;
  if(turns == 0.0)
    c = 1;
  else if(std::fabs(turns) == 90.0 || std::fabs(turns) == 270.0)
    s = (turns == 90.0 || turns == -270.0) ? 1 : -1;
  else if(std::fabs(turns) == 180.0)
    c = -1;
  else {
    const double a = turns * std::numbers::pi / 180.0;
    c              = std::cos(a);
    s              = std::sin(a);
  }
  return Transform{float(c), float(s), float(-s), float(c), 0.f, 0.f};
}

}
