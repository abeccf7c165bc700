#pragma once

#include "designer/mathopnode.h"

namespace Designer {

// Two-operand arithmetic: add, sub, mul, div, dot and diff, optionally clamped to 0..1.
class MathNode : public MathOpNode {
  public:
    std::string title() const override;
    PortSpan    inputs() const override;
    ValueId     emit(Builder& b, CompiledNode& self) const override;

  protected:
    explicit MathNode(uint16_t kindId) : MathOpNode(kindId) {}
};

class AddNode : public MathNode {
  public:
    AddNode() : MathNode(12) {}
};

class SubNode : public MathNode {
  public:
    SubNode() : MathNode(13) {}
};

class MulNode : public MathNode {
  public:
    MulNode() : MathNode(14) {}
};

class DivNode : public MathNode {
  public:
    DivNode() : MathNode(15) {}
};

class DotNode : public MathNode {
  public:
    DotNode() : MathNode(16) {}
};

class DiffNode : public MathNode {
  public:
    DiffNode() : MathNode(17) {}
};

}
