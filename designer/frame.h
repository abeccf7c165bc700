#pragma once

#include <cstdint>
#include <string>

namespace Designer {

// A labelled rectangle of the graph view. The body spans x..x + w and y..y + h; a 30-unit
// title strip lies above it.
struct Frame {
    static constexpr int32_t TitleHeight = 30;

    std::string name;
    int32_t     x = 0, y = 0, w = 0, h = 0;
    uint8_t     selected = 0;
};

}
