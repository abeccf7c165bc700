#pragma once

#include "designer/node.h"

namespace Designer {

// The result of a node mask: one value stored into channel 0; transparent black when the
// input is not connected.
class MaskOutNode : public Node {
  public:
    MaskOutNode();

    std::string title() const override { return "Mask"; }
    PortSpan    inputs() const override;
    // The channels are fed only through connections: there is nothing to edit in place.
    PortSpan properties() const override { return {}; }
    NodeKind kind() const override { return NodeKind::MaskOut; }
    ValueId  emit(Builder& b, CompiledNode& self) const override;
};

}
