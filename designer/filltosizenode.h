#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// The size of each island's bounding box in a fill result.
class FillToSizeNode : public StoredValueNode<FillToSizeNode> {
  public:
    ProjectItem fill;
    float       mode = 0; // enumeration item: max(x, y), x, y

    std::string title() const override { return "Fill to bbox size"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::FillToSize; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillToSizeNode>> fields();
};

}
