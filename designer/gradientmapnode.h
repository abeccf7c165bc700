#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Looks the values of a map up in a gradient texture.
class GradientMapNode : public StoredValueNode<GradientMapNode> {
  public:
    ProjectItem map;
    ProjectItem gradient;

    std::string title() const override { return "Gradient map"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::GradientMap; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<GradientMapNode>> fields();
};

}
