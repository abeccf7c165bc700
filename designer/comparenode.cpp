/*
 * Titles and compiles the six comparison nodes from a single table that ties each node kind to its
 * symbol and opcode. title() and emit() both look up the node's own kind there, so a new
 * comparison needs a row as well as a class.
 */
#include "designer/comparenode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"
#include "platform/core/fatalerror.h"

namespace Designer {

CompareNode::CompareNode(NodeKind kindId) : kindId(kindId) { setFlags(Compact); }

namespace {

struct Comparison {
    NodeKind    kind;
    const char* title;
    Opcode      op;
};

constexpr Comparison comparisons[] = {
    {NodeKind::Eq, "=", Opcode::Eq},           {NodeKind::NEq, "!=", Opcode::NEq},
    {NodeKind::Less, "<", Opcode::Less},       {NodeKind::LEq, "<=", Opcode::LEqual},
    {NodeKind::Greater, ">", Opcode::Greater}, {NodeKind::GEq, ">=", Opcode::GEqual},
};

const Comparison* comparison(NodeKind kind) {
  for(const Comparison& c : comparisons)
    if(c.kind == kind)
      return &c;
  // Null means a kind without a row: title() then shows "?", while emit() stops with a fatal
  // error.
  return nullptr;
}

}

std::string CompareNode::title() const {
  const Comparison* c = comparison(kindId);
  return c != nullptr ? c->title : "?";
}

PortSpan CompareNode::inputs() const { return unlabelledGenericPorts(2); }

PortSpan CompareNode::outputs() const { return unlabelledGenericPorts(1); }

ValueId CompareNode::emit(Builder& b, CompiledNode& self) const {
  const Comparison* c = comparison(kindId);
  if(c == nullptr)
    fatalError("unreachable");
  const ValueId r   = b.newRegister(ValueClass::Vector);
  // Emitting the inputs may append instructions of their own, so both operands have to be ready
  // before the comparison is appended.
  const ValueId v0  = emitVec4Input(b, self, 0, Vec4{0, 0, 0, 0});
  const ValueId v1  = emitVec4Input(b, self, 1, Vec4{0, 0, 0, 0});
  auto&         ins = b.append(c->op);
  ins.noThumbnail   = 1;
  ins.operands[0]   = r;
  ins.operands[1]   = v0;
  ins.operands[2]   = v1;
  ins.source        = this;
  return r;
}

}
