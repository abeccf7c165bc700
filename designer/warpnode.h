#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Displaces the pixels of a texture as a map texture directs.
class WarpNode : public StoredValueNode<WarpNode> {
  public:
    ProjectItem source;
    ProjectItem map;
    float       intensity = 1.f;

    std::string title() const override { return "Warp"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Warp; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<WarpNode>> fields();
};

}
