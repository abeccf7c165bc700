/*
 * Small value types for positions, sizes, rectangles and margins, usable in constant expressions.
 * Rectangles are stored as corner and extent, with the far edges computed on demand.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace Tempest {

struct Point {
    int x = 0;
    int y = 0;

    constexpr Point() = default;
    constexpr Point(int x, int y) : x(x), y(y) {}

    constexpr Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    constexpr bool  operator==(const Point& o) const = default;
};

struct PointF {
    float x = 0.f;
    float y = 0.f;

    constexpr bool operator==(const PointF& o) const = default;
};

struct Size {
    int w = 0;
    int h = 0;

    constexpr Size() = default;
    constexpr Size(int w, int h) : w(w), h(h) {}

    // Negative extents count as empty too.
    constexpr bool isEmpty() const { return w <= 0 || h <= 0; }
    constexpr bool operator==(const Size& o) const = default;
};

template <class T>
struct BasicRect {
    T x = 0;
    T y = 0;
    T w = 0;
    T h = 0;

    constexpr BasicRect() = default;
    constexpr BasicRect(T x, T y, T w, T h) : x(x), y(y), w(w), h(h) {}

    constexpr bool isEmpty() const { return w <= 0 || h <= 0; }
    constexpr T    right() const { return x + w; }
    constexpr T    bottom() const { return y + h; }
    // The common part; empty (at the overlap's corner) when the two do not overlap.
    constexpr BasicRect intersected(const BasicRect& o) const {
      // (0, 0, 10, 10) and (6, 4, 10, 10) give l = 6, t = 4, r = 10, b = 10, so the result is (6,
      // 4, 4, 6).
      const T l = std::max(x, o.x), t = std::max(y, o.y);
      const T r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
      // Rectangles that merely touch have r == l or b == t and do not overlap, in line with
      // contains().
      if(r <= l || b <= t)
        return BasicRect(l, t, 0, 0);
      return BasicRect(l, t, r - l, b - t);
    }
    // Half-open: the right and bottom edges are outside.
    constexpr bool contains(T px, T py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    // Compares the fields, so two empty rectangles at different corners are not equal.
    constexpr bool operator==(const BasicRect& o) const = default;
};

using Rect = BasicRect<int>;

// Margins in the order left, right, top, bottom.
struct Margin {
    int left   = 0;
    int right  = 0;
    int top    = 0;
    int bottom = 0;

    constexpr Margin() = default;
    // Explicit, so that a plain number is not silently taken for a margin.
    constexpr explicit Margin(int all) : left(all), right(all), top(all), bottom(all) {}
    constexpr Margin(int left, int right, int top, int bottom) : left(left), right(right), top(top), bottom(bottom) {}

    constexpr int  xMargin() const { return left + right; }
    constexpr int  yMargin() const { return top + bottom; }
    constexpr bool operator==(const Margin& o) const = default;
};

}
