#pragma once

#include <cstdint>

namespace Designer {

// Integer geometry of the graph view, in graph units (pixels at zoom 1).
struct Point {
    int32_t     x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int32_t     w = 0, h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int32_t     x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}
