#pragma once

#include "app/foundation/vec.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// A procedural shape repeated over a grid.
class ShapeNode : public StoredValueNode<ShapeNode> {
  public:
    Vec2  tiling   = {1, 1};
    float pattern  = 0; // enumeration item: square, disc, paraboloid, bell, gaussian, thorn, pyramid
    float scale    = 1;
    Vec2  size     = {1, 1};
    float rotation = 0;

    std::string title() const override { return "Shape"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Shape; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<ShapeNode>> fields();
};

}
