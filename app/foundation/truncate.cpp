#include "app/foundation/truncate.h"

#include <limits>

int32_t truncToInt32(float v) {
  // Both bounds are exactly representable; NaN fails both comparisons.
  if(!(v > -2147483904.f && v < 2147483648.f))
    return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}
