#pragma once

#include "designer/node.h"

namespace Designer {

// The result of a node function: what it stores in channel 0 is the value of every call.
class FuncReturn : public Node {
  public:
    FuncReturn();

    std::string title() const override { return "Return"; }
    PortSpan    inputs() const override;
    // The value pin is not a property: nothing is stored in its place.
    PortSpan properties() const override { return {}; }
    NodeKind kind() const override { return NodeKind::Return; }
    ValueId  emit(Builder& b, CompiledNode& self) const override;
};

}
