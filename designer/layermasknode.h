#pragma once

#include "designer/node.h"

namespace Designer {

// The mask of the paint layer a graph is applied to: the graph's first implicit input.
// A graph evaluated on its own sees white.
class LayerMaskNode : public Node {
  public:
    LayerMaskNode();

    std::string title() const override { return "Layer mask"; }
    PortSpan    outputs() const override;
    NodeKind    kind() const override { return NodeKind::LayerMask; }
    // Appends nothing.
    ValueId emit(Builder& b, CompiledNode& self) const override;
};

}
