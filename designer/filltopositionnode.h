/*
 * Declares a node with a single stored texture input, which passes itself as the base's template
 * argument and supplies the field table through a static function.
 */
#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// The position of each island of a fill result.
class FillToPositionNode : public StoredValueNode<FillToPositionNode> {
  public:
    ProjectItem fill;

    std::string title() const override { return "Fill to position"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::FillToPosition; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillToPositionNode>> fields();
};

}
