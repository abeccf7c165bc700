/*
 * Holds the editable values of a gradient node, which emit hands over together with the matching
 * port index.
 */
#pragma once

#include "designer/storedvaluenode.h"

namespace Designer {

// A linear gradient, repeated and turned by quarters.
class GradientLinearNode : public StoredValueNode<GradientLinearNode> {
  public:
    float tiling   = 1;
    float position = 0.5f;
    // This is the item's index and not an angle: 1 selects 90 degrees and 3 selects 270.
    float rotation = 0; // enumeration item: 0, 90, 180, 270 degrees

    std::string title() const override { return "Gradient Linear #3"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::GradientLinear; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<GradientLinearNode>> fields();
};

}
