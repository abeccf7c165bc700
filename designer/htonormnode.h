/*
 * Keeps the values of a height-to-normal node that can be edited and saved, one for each port.
 */
#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// A normal map from a height map.
class HtoNormNode : public StoredValueNode<HtoNormNode> {
  public:
    ProjectItem source;
    // The default of 1 lies inside the port's range of 0 to 3.
    float       intensity = 1.f;

    std::string title() const override { return "Height to normal"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::HtoNorm; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<HtoNormNode>> fields();
};

}
