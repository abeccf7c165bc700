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
    explicit UMathNode(uint16_t kindId) : MathOpNode(kindId) {}
};

class NormalizeNode : public UMathNode {
  public:
    NormalizeNode() : UMathNode(24) {}
};

class SqrtNode : public UMathNode {
  public:
    SqrtNode() : UMathNode(25) {}
};

class AllNode : public UMathNode {
  public:
    AllNode() : UMathNode(26) {}
};

class AnyNode : public UMathNode {
  public:
    AnyNode() : UMathNode(27) {}
};

class FractNode : public UMathNode {
  public:
    FractNode() : UMathNode(28) {}
};

class FloorNode : public UMathNode {
  public:
    FloorNode() : UMathNode(29) {}
};

class CeilNode : public UMathNode {
  public:
    CeilNode() : UMathNode(30) {}
};

class CosNode : public UMathNode {
  public:
    CosNode() : UMathNode(31) {}
};

class SinNode : public UMathNode {
  public:
    SinNode() : UMathNode(32) {}
};

class AbsNode : public UMathNode {
  public:
    AbsNode() : UMathNode(33) {}
};

}
