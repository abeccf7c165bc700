#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// A distance field from a mask, up to a share of the mask's larger side.
class DistanceNode : public StoredValueNode<DistanceNode> {
  public:
    ProjectItem source;
    float       maxDistance = 0.1f;

    std::string title() const override { return "Distance"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Distance; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<DistanceNode>> fields();
};

}
