#pragma once

#include <cstdint>

// How a layer's channel or mask combines with what lies below it. The numbers are stored in
// paint-mesh files, handed to the merge shaders and to the standard library's blend graph,
// and never change.
enum class LayerBlend : uint8_t {
  Normal   = 0,
  Add      = 1,
  Subtract = 2,
  Multiply = 3,
  AddSub   = 4,
  Max      = 5,
  Min      = 6,
  Divide   = 7,
  Overlay  = 8,
  Screen   = 9,
};

// The number of blend modes; stored numbers from it up name none.
constexpr uint8_t LayerBlendCount = 10;
