#pragma once

#include <algorithm>

namespace Tempest {

struct Point {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct PointF {
  float x = 0.f;
  float y = 0.f;
  friend constexpr bool operator==(const PointF&, const PointF&) = default;
};

struct Size {
  int w = 0;
  int h = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// An integer rectangle: its left-top corner and its size. Empty when either side is 0 or less.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  constexpr bool isEmpty() const { return w <= 0 || h <= 0; }
  constexpr int  right() const { return x + w; }
  constexpr int  bottom() const { return y + h; }
  constexpr bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }

  // The common part; an empty rectangle when the two do not overlap.
  constexpr Rect intersected(const Rect& o) const {
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    if(r <= l || b <= t)
      return Rect{l, t, 0, 0};
    return Rect{l, t, r - l, b - t};
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}
