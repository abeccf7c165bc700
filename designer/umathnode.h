#pragma once

#include "designer/node.h"

namespace Designer {

// One-operand functions: normalize, sqrt, all, any, fract, floor, ceil, cos, sin and abs,
// optionally clamped to 0..1.
class UMathNode : public Node {
  public:
    bool        clampResult() const override { return clamp != 0; }
    std::string title() const override;
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    PortSpan    properties() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return kindId; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    uint8_t clamp = 1;

  protected:
    explicit UMathNode(uint16_t kindId);

  private:
    uint16_t kindId;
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
