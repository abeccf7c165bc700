#pragma once

#include "designer/node.h"

namespace Designer {

// The result of a node material: one input per material channel, each stored into its
// channel when connected.
class PbrOutNode : public Node {
  public:
    PbrOutNode();

    std::string title() const override { return "Material"; }
    PortSpan    inputs() const override;
    // The channels are fed only through connections: there is nothing to edit in place.
    PortSpan properties() const override { return {}; }
    NodeKind kind() const override { return NodeKind::PbrOut; }
    ValueId  emit(Builder& b, CompiledNode& self) const override;
};

}
