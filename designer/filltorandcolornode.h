#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// A random value per island of a fill result; "RGBA" (a property without a pin) asks for
// four independent channels.
class FillToRandColorNode : public StoredValueNode<FillToRandColorNode> {
  public:
    ProjectItem fill;
    uint8_t     rgba     = 0;
    float       disorder = 0;

    std::string title() const override { return "Fill to random"; }
    PortSpan    inputs() const override;
    PortSpan    properties() const override;
    NodeKind    kind() const override { return NodeKind::FillToRandColor; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillToRandColorNode>> fields();
};

}
