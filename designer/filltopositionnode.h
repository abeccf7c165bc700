#pragma once

#include "app/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// The position of each island of a fill result.
class FillToPositionNode : public StoredValueNode<FillToPositionNode> {
  public:
    ProjectItem fill;

    std::string title() const override { return "Fill to position"; }
    PortSpan    inputs() const override;
    uint16_t    kind() const override { return 72; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillToPositionNode>> fields();
};

}
