/*
 * Implements the one-operand math nodes from a table that gives each node kind its title and
 * opcode. Both title and emit look up the node's own kind, so a further function needs a row here
 * and a class passing its kind, with no change to emit.
 */
#include "designer/umathnode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"

#include <stdexcept>

namespace Designer {

namespace {
struct UnaryKind {
    NodeKind    kind;
    const char* title;
    Opcode      opcode;
};

constexpr UnaryKind unaryKinds[] = {
    {NodeKind::Normalize, "normalize", Opcode::Normalize},
    {NodeKind::Sqrt, "sqrt", Opcode::Sqrt},
    {NodeKind::All, "all", Opcode::All},
    {NodeKind::Any, "any", Opcode::Any},
    {NodeKind::Fract, "fract", Opcode::Fract},
    {NodeKind::Floor, "floor", Opcode::Floor},
    {NodeKind::Ceil, "ceil", Opcode::Ceil},
    {NodeKind::Cos, "cos", Opcode::Cos},
    {NodeKind::Sin, "sin", Opcode::Sin},
    {NodeKind::Abs, "abs", Opcode::Abs},
};

// The result points into the static table. It is null for a kind without a row, which title shows
// as "?" and emit rejects by throwing.
const UnaryKind* unaryKind(NodeKind kind) {
  for(const UnaryKind& k : unaryKinds)
    if(k.kind == kind)
      return &k;
  return nullptr;
}
}

std::string UMathNode::title() const {
  const UnaryKind* k = unaryKind(kind());
  return k != nullptr ? k->title : "?";
}

PortSpan UMathNode::inputs() const { return unlabelledGenericPorts(1); }

ValueId UMathNode::emit(Builder& b, CompiledNode& self) const {
  // Decided before a register is reserved; the function's opcode is not emitted for a missing
  // operand.
  if(!isConnected(self, 0))
    return emitUnconnected(b);
  const UnaryKind* k = unaryKind(kind());
  if(k == nullptr)
    throw std::logic_error("invalid math node");
  const ValueId r   = b.newRegister(ValueClass::Vector);
  // Emitted before the append below, so that the instructions producing v precede the one that
  // reads it.
  const ValueId v   = emitInput(b, self, 0);
  auto&         ins = b.append(k->opcode);
  ins.noThumbnail   = 1;
  ins.operands[0]   = r;
  ins.operands[1]   = v;
  ins.imm           = clamp;
  ins.source        = this;
  return r;
}

}
