#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Colours each island of a fill result from a second texture.
class FillToColorNode : public StoredValueNode<FillToColorNode> {
  public:
    ProjectItem fill;
    ProjectItem color;

    std::string title() const override { return "Fill to color"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::FillToColor; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillToColorNode>> fields();
};

}
