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
    uint16_t    kind() const override { return kindId; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

  protected:
    explicit CompareNode(uint16_t kindId);

  private:
    uint16_t kindId;
};

class EqNode : public CompareNode {
  public:
    EqNode() : CompareNode(18) {}
};

class NEqNode : public CompareNode {
  public:
    NEqNode() : CompareNode(19) {}
};

class LessNode : public CompareNode {
  public:
    LessNode() : CompareNode(20) {}
};

class LEqNode : public CompareNode {
  public:
    LEqNode() : CompareNode(21) {}
};

class GreaterNode : public CompareNode {
  public:
    GreaterNode() : CompareNode(22) {}
};

class GEqNode : public CompareNode {
  public:
    GEqNode() : CompareNode(23) {}
};

}
