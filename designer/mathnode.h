#pragma once

#include "designer/node.h"

namespace Designer {

// Two-operand arithmetic: add, sub, mul, div, dot and diff, optionally clamped to 0..1.
class MathNode : public Node {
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
    explicit MathNode(uint16_t kindId);

  private:
    uint16_t kindId;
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

// Shared by the two-operand and one-operand maths kinds.
PortSpan clampProperties();
Variant  clampProperty(uint8_t clamp);
void     setClampProperty(uint8_t& clamp, size_t i, const Variant& v);
void     saveClamp(JsonWriter& writer, uint8_t clamp);
uint8_t  loadClamp(const JsonNode& node);
// The result of an operation without operands: the constant 0 carrying the clamp flag.
ValueId  emitUnconnectedMath(MaterialBytecode::Builder& b, uint8_t clamp, const Node* source);

}
