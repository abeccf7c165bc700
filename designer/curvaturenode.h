/*
 * Declares a filter node with three stored members, a source, a content mask and an intensity,
 * which fields() lists with their keys and emit() uses behind the matching inputs.
 */
#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// A curvature map from a height map, inside a content mask.
class CurvatureNode : public StoredValueNode<CurvatureNode> {
  public:
    ProjectItem source;
    ProjectItem contentMask;
    float       intensity = 1.f;

    std::string title() const override { return "Curvature"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Curvature; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<CurvatureNode>> fields();
};

}
