#pragma once

#include "designer/node.h"

namespace Designer {

// Evaluates one of two branches at run time: "True" when the condition's first component
// is not (nearly) zero, else "False".
class CondNode : public Node {
  public:
    CondNode() { setFlags(0); }

    std::string title() const override { return "Switch"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    PortSpan    properties() const override { return {}; }
    NodeKind    kind() const override { return NodeKind::Cond; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

  private:
    void emitBranch(Builder& b, CompiledNode& self, size_t input, ValueId result) const;
};

}
