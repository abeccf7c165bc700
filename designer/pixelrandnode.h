#pragma once

#include "app/vec.h"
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
    uint16_t    kind() const override { return 66; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<PixelRandNode>> fields();
};

}
