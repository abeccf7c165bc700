#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Grows the content of a texture outward past the edges of a content mask.
class DilationNode : public StoredValueNode<DilationNode> {
  public:
    ProjectItem source;
    ProjectItem contentMask;
    float       padding = 0.2f; // a share of the larger side of the source

    std::string title() const override { return "Dilation"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Dilation; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<DilationNode>> fields();
};

}
