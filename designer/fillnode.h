#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Finds the island (connected covered area) of every pixel of a mask: per pixel the bounding
// box of its island.
class FillNode : public StoredValueNode<FillNode> {
  public:
    ProjectItem source;

    std::string title() const override { return "Fill"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Fill; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillNode>> fields();
};

}
