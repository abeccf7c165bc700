#pragma once

#include <algorithm>

// The least and the greatest red of an image or of a part of it. An image whose range is one
// value holds that value in every texel.
struct RedRange {
    float lo = 0;
    float hi = 0;

    bool     isConstant() const { return lo == hi; }
    RedRange united(const RedRange& other) const { return {std::min(lo, other.lo), std::max(hi, other.hi)}; }
};
