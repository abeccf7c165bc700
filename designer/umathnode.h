/*
 * Declares the one-operand math nodes as thin classes that each hand a NodeKind to the shared
 * base. UMathNode does the work and selects title and opcode by that kind, so the subclasses hold
 * no state or behaviour of their own.
 */
#pragma once

#include "designer/mathopnode.h"

namespace Designer {

// One-operand functions: normalize, sqrt, all, any, fract, floor, ceil, cos, sin and abs,
// optionally clamped to 0..1.
class UMathNode : public MathOpNode {
  public:
    std::string title() const override;
    PortSpan    inputs() const override;
    ValueId     emit(Builder& b, CompiledNode& self) const override;

  protected:
    // Protected so that a kind is chosen by a subclass. The kind needs a row in the table behind
    // title and emit: without one the title is "?" and emitting a connected node throws.
    explicit UMathNode(NodeKind kindId) : MathOpNode(kindId) {}
};

class NormalizeNode : public UMathNode {
  public:
    NormalizeNode() : UMathNode(NodeKind::Normalize) {}
};

class SqrtNode : public UMathNode {
  public:
    SqrtNode() : UMathNode(NodeKind::Sqrt) {}
};

class AllNode : public UMathNode {
  public:
    AllNode() : UMathNode(NodeKind::All) {}
};

class AnyNode : public UMathNode {
  public:
    AnyNode() : UMathNode(NodeKind::Any) {}
};

class FractNode : public UMathNode {
  public:
    FractNode() : UMathNode(NodeKind::Fract) {}
};

class FloorNode : public UMathNode {
  public:
    FloorNode() : UMathNode(NodeKind::Floor) {}
};

class CeilNode : public UMathNode {
  public:
    CeilNode() : UMathNode(NodeKind::Ceil) {}
};

class CosNode : public UMathNode {
  public:
    CosNode() : UMathNode(NodeKind::Cos) {}
};

class SinNode : public UMathNode {
  public:
    SinNode() : UMathNode(NodeKind::Sin) {}
};

class AbsNode : public UMathNode {
  public:
    AbsNode() : UMathNode(NodeKind::Abs) {}
};

}
