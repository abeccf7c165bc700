/*
 * Gives six arithmetic node kinds one shared title, port list and emission. Each subclass only
 * hands its NodeKind through MathNode to MathOpNode and overrides nothing, so whatever differs
 * between them has to be derived from that kind id.
 */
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
    // Protected, so a MathNode comes into being only through a subclass that names its kind.
    explicit MathNode(NodeKind kindId) : MathOpNode(kindId) {}
};

class AddNode : public MathNode {
  public:
    AddNode() : MathNode(NodeKind::Add) {}
};

class SubNode : public MathNode {
  public:
    SubNode() : MathNode(NodeKind::Sub) {}
};

class MulNode : public MathNode {
  public:
    MulNode() : MathNode(NodeKind::Mul) {}
};

class DivNode : public MathNode {
  public:
    DivNode() : MathNode(NodeKind::Div) {}
};

class DotNode : public MathNode {
  public:
    DotNode() : MathNode(NodeKind::Dot) {}
};

class DiffNode : public MathNode {
  public:
    DiffNode() : MathNode(NodeKind::Diff) {}
};

}
