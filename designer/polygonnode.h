#pragma once

#include "designer/storedvaluenode.h"

namespace Designer {

// A regular polygon, optionally shaded by a gradient.
class PolygonNode : public StoredValueNode<PolygonNode> {
  public:
    float sides    = 3;
    float explode  = 0;
    float gradient = 0; // enumeration item: none, normal, inverted
    float rotation = 0;
    float scale    = 1;

    std::string title() const override { return "Polygon"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Polygon; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<PolygonNode>> fields();
};

}
