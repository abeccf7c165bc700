#include "designer/mathnode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/mixpattern.h"

#include <stdexcept>

namespace Designer {

std::string MathNode::title() const {
  static const char* const titles[] = {"+", "-", "*", "/", "dot", "diff"};
  if(kind() < 12 || kind() > 17)
    return "?";
  return titles[kind() - 12];
}

PortSpan MathNode::inputs() const { return unlabelledGenericPorts(2); }

ValueId MathNode::emit(Builder& b, CompiledNode& self) const {
  const bool a = isConnected(self, 0);
  const bool c = isConnected(self, 1);
  if(!a && !c)
    return emitUnconnected(b);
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

  if(kind() < 12 || kind() > 17)
    throw std::logic_error("unreachable");
  const ValueId r   = b.newRegister(2);
  const ValueId v0  = emitInput(b, self, 0);
  const ValueId v1  = emitInput(b, self, 1);
  auto&         ins = b.append(uint8_t(kind() - 8));
  ins.noThumbnail = 1;
  ins.operands[0] = r;
  ins.operands[1] = v0;
  ins.operands[2] = v1;
  ins.imm         = clamp;
  ins.source      = this;
  return r;
}

}
