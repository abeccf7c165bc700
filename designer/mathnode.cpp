#include "designer/mathnode.h"

#include "app/jsonnode.h"
#include "app/jsonwriter.h"
#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/mixpattern.h"

#include <stdexcept>

namespace Designer {

PortSpan clampProperties() {
  static const PortDesc props[] = {{&Types::boolean, "Clamp result"}};
  return props;
}

Variant clampProperty(uint8_t clamp) { return Variant(clamp != 0 ? 1.f : 0.f); }

void setClampProperty(uint8_t& clamp, size_t i, const Variant& v) {
  float f = 0;
  if(i == 0 && v.tryGetFloat(f))
    clamp = (f != 0.f) ? 1 : 0; // a NaN counts as set
}

void saveClamp(JsonWriter& writer, uint8_t clamp) { writer.writeBool("clamp", clamp != 0); }

uint8_t loadClamp(const JsonNode& node) {
  // A file without the key reads unclamped, although a new node is clamped.
  const JsonNode c = node["clamp"];
  return c.isBool() && c.toBool() ? 1 : 0;
}

ValueId emitUnconnectedMath(MaterialBytecode::Builder& b, uint8_t clamp, const Node* source) {
  const ValueId r   = b.newRegister(2);
  auto&         ins = b.append(2);
  ins.noThumbnail = 1;
  ins.operands[0] = r;
  ins.imm         = clamp;
  ins.source      = source;
  return r;
}

MathNode::MathNode(uint16_t kindId) : kindId(kindId) { setFlags(Compact); }

std::string MathNode::title() const {
  static const char* const titles[] = {"+", "-", "*", "/", "dot", "diff"};
  if(kindId < 12 || kindId > 17)
    return "?";
  return titles[kindId - 12];
}

PortSpan MathNode::inputs() const { return unlabelledGenericPorts(2); }

PortSpan MathNode::outputs() const { return unlabelledGenericPorts(1); }

PortSpan MathNode::properties() const { return clampProperties(); }

Variant MathNode::property(size_t) const { return clampProperty(clamp); }

void MathNode::setProperty(size_t i, const Variant& v) { setClampProperty(clamp, i, v); }

void MathNode::save(JsonWriter& writer) const {
  Node::save(writer);
  saveClamp(writer, clamp);
}

void MathNode::load(const JsonNode& node) {
  Node::load(node);
  clamp = loadClamp(node);
}

ValueId MathNode::emit(Builder& b, CompiledNode& self) const {
  const bool a = isConnected(self, 0);
  const bool c = isConnected(self, 1);
  if(!a && !c)
    return emitUnconnectedMath(b, clamp, this);
  // One operand alone passes through: neither the operation nor the clamp applies.
  if(a != c)
    return emitInput(b, self, a ? 0 : 1);

  MixOperands mix;
  if(clamp != 0 && matchMix(self, mix)) {
    const ValueId r  = b.newRegister(3);
    const ValueId vx = CompiledNode::emit(b, *mix.x, 0);
    const ValueId vy = CompiledNode::emit(b, *mix.y, 0);
    const ValueId vt = CompiledNode::emit(b, *mix.t, 0);
    auto&         ins = b.append(75);
    ins.noThumbnail = 1;
    ins.operands[0] = r;
    ins.operands[1] = vx;
    ins.operands[2] = vy;
    ins.operands[3] = vt;
    ins.imm         = 1;
    ins.source      = this;
    return r;
  }

  if(kindId < 12 || kindId > 17)
    throw std::logic_error("unreachable");
  const ValueId r   = b.newRegister(2);
  const ValueId v0  = emitInput(b, self, 0);
  const ValueId v1  = emitInput(b, self, 1);
  auto&         ins = b.append(uint8_t(kindId - 8));
  ins.noThumbnail = 1;
  ins.operands[0] = r;
  ins.operands[1] = v0;
  ins.operands[2] = v1;
  ins.imm         = clamp;
  ins.source      = this;
  return r;
}

}
