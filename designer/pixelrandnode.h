#pragma once

#include "app/foundation/vec.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// A random value per cell of a grid; "RGBA" (a property without a pin) asks for four
// independent channels.
class PixelRandNode : public StoredValueNode<PixelRandNode> {
  public:
    Vec2    size     = {16, 16};
    float   disorder = 0;
    uint8_t rgba     = 0;

    std::string title() const override { return "Pixel noise"; }
    PortSpan    inputs() const override;
    PortSpan    properties() const override;
    NodeKind    kind() const override { return NodeKind::PixelRand; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<PixelRandNode>> fields();
};

}
