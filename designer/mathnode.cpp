/*
 * Compiles two-operand arithmetic nodes, with one table giving the title and opcode for each node
 * kind. The code emitted depends on the connections: none uses emitUnconnected, one forwards that
 * input, and two give either a single Mix or the plain operation.
 */
#include "designer/mathnode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/mixpattern.h"
#include "platform/core/fatalerror.h"

namespace Designer {

namespace {

struct Operation {
    NodeKind    kind;
    const char* title;
    Opcode      op;
};

constexpr Operation operations[] = {
    {NodeKind::Add, "+", Opcode::Add}, {NodeKind::Sub, "-", Opcode::Sub},   {NodeKind::Mul, "*", Opcode::Mul},
    {NodeKind::Div, "/", Opcode::Div}, {NodeKind::Dot, "dot", Opcode::Dot}, {NodeKind::Diff, "diff", Opcode::Diff},
};

// Null for a kind outside the table: title() then shows a question mark, while emit stops with a
// fatal error.
const Operation* operation(NodeKind kind) {
  for(const Operation& o : operations)
    if(o.kind == kind)
      return &o;
  return nullptr;
}

}

std::string MathNode::title() const {
  const Operation* o = operation(kind());
  return o != nullptr ? o->title : "?";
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
  // Tried only with the clamp on, because the Mix below always sets imm to 1. A match emits the
  // three operands of the pattern directly and skips this node's own operation.
  if(clamp != 0 && matchMix(self, mix)) {
    const ValueId r   = b.newRegister(ValueClass::Texture);
    const ValueId vx  = CompiledNode::emit(b, *mix.x, 0);
    const ValueId vy  = CompiledNode::emit(b, *mix.y, 0);
    const ValueId vt  = CompiledNode::emit(b, *mix.t, 0);
    // Appended after the operands are emitted: their code has to run first, and their appends
    // could invalidate this reference.
    auto&         ins = b.append(Opcode::Mix);
    ins.noThumbnail   = 1;
    ins.operands[0]   = r;
    ins.operands[1]   = vx;
    ins.operands[2]   = vy;
    ins.operands[3]   = vt;
    ins.imm           = 1;
    ins.source        = this;
    return r;
  }

  const Operation* o = operation(kind());
  if(o == nullptr)
    fatalError("unreachable");
  // The result register comes first, then the inputs in port order; the order of v0 and v1 matters
  // for subtraction and division.
  const ValueId r   = b.newRegister(ValueClass::Vector);
  const ValueId v0  = emitInput(b, self, 0);
  const ValueId v1  = emitInput(b, self, 1);
  auto&         ins = b.append(o->op);
  ins.noThumbnail   = 1;
  ins.operands[0]   = r;
  ins.operands[1]   = v0;
  ins.operands[2]   = v1;
  // Carries the clamp setting itself, unlike the fixed 1 of the mix case.
  ins.imm           = clamp;
  ins.source        = this;
  return r;
}

}
