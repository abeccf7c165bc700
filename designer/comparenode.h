/*
 * Declares comparison nodes with two inputs and one output that differ only in the kind they pass
 * to their shared base. The base constructor is protected, so a node is made through one of the
 * subclasses, and the stored kind then selects both title and opcode without any further
 * overrides.
 */
#pragma once

#include "designer/node.h"

namespace Designer {

// Per-component comparison giving 1 or 0; unconnected operands compare as zero.
class CompareNode : public Node {
  public:
    std::string title() const override;
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    PortSpan    properties() const override { return {}; }
    NodeKind    kind() const override { return kindId; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

  protected:
    explicit CompareNode(NodeKind kindId);

  private:
    NodeKind kindId;
};

class EqNode : public CompareNode {
  public:
    EqNode() : CompareNode(NodeKind::Eq) {}
};

class NEqNode : public CompareNode {
  public:
    NEqNode() : CompareNode(NodeKind::NEq) {}
};

class LessNode : public CompareNode {
  public:
    LessNode() : CompareNode(NodeKind::Less) {}
};

class LEqNode : public CompareNode {
  public:
    LEqNode() : CompareNode(NodeKind::LEq) {}
};

class GreaterNode : public CompareNode {
  public:
    GreaterNode() : CompareNode(NodeKind::Greater) {}
};

class GEqNode : public CompareNode {
  public:
    GEqNode() : CompareNode(NodeKind::GEq) {}
};

}
