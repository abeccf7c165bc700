#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

#include <array>

namespace Designer {

// Maps up to four source textures into the islands of a fill result. Its instruction is
// followed by a record listing the present sources.
class FillToMapNode : public StoredValueNode<FillToMapNode> {
  public:
    ProjectItem                fill;
    float                      disorder = 0;
    std::array<ProjectItem, 4> sources;

    std::string title() const override { return "Fill mapper"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::FillToMap; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillToMapNode>> fields();
};

}
