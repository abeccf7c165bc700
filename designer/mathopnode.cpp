/*
 * Handles the clamp flag that the maths kinds share: it passes through the property interface as a
 * float, through files as a bool, and into the unconnected result as the instruction's immediate.
 */
#include "designer/mathopnode.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

// Replaces the whole flag byte, so the default PreviewShown is dropped as well.
MathOpNode::MathOpNode(NodeKind kindId) : kindId(kindId) { setFlags(Compact); }

PortSpan MathOpNode::outputs() const { return unlabelledGenericPorts(1); }

PortSpan MathOpNode::properties() const {
  static const PortDesc props[] = {{&Types::boolean, "Clamp result"}};
  return props;
}

Variant MathOpNode::property(size_t) const { return Variant(clamp != 0 ? 1.f : 0.f); }

void MathOpNode::setProperty(size_t i, const Variant& v) {
  float f = 0;
  // Another index, or a value that does not convert to a float, leaves the flag as it was.
  if(i == 0 && v.tryGetFloat(f))
    clamp = (f != 0.f) ? 1 : 0; // a NaN counts as set
}

void MathOpNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writer.writeBool("clamp", clamp != 0);
}

void MathOpNode::load(const JsonNode& node) {
  Node::load(node);
  // A file without the key reads unclamped, although a new node is clamped.
  const JsonNode c = node["clamp"];
  clamp            = c.isBool() && c.toBool() ? 1 : 0;
}

ValueId MathOpNode::emitUnconnected(Builder& b) const {
  const ValueId r   = b.newRegister(ValueClass::Vector);
  auto&         ins = b.append(Opcode::Constant);
  ins.noThumbnail   = 1;
  ins.operands[0]   = r;
  ins.imm           = clamp;
  ins.source        = this;
  return r;
}

}
