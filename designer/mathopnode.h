#pragma once

#include "designer/node.h"

namespace Designer {

// What the two-operand and one-operand maths kinds share: the kind id, the clamp flag with
// its property and its file key, and the result of an operation without operands.
class MathOpNode : public Node {
  public:
    bool     clampResult() const override { return clamp != 0; }
    PortSpan outputs() const override;
    PortSpan properties() const override;
    // The clamp flag as a float, whatever the index.
    Variant  property(size_t i) const override;
    void     setProperty(size_t i, const Variant& v) override;
    void     save(JsonWriter& writer) const override;
    void     load(const JsonNode& node) override;
    NodeKind kind() const override { return kindId; }

    uint8_t clamp = 1;

  protected:
    explicit MathOpNode(NodeKind kindId);

    // The constant 0 carrying the clamp flag.
    ValueId emitUnconnected(Builder& b) const;

  private:
    NodeKind kindId;
};

}
