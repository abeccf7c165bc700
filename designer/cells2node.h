#pragma once

#include "app/foundation/vec.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// The second cell pattern: cells separated by edges of a given width.
class Cells2Node : public StoredValueNode<Cells2Node> {
  public:
    Vec2  scale     = {16, 16};
    float edgeWidth = 0.05f;
    float disorder  = 0;

    std::string title() const override { return "Cells#2"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Cells2; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<Cells2Node>> fields();
};

}
