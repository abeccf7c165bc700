#include "designer/umathnode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"

#include <stdexcept>

namespace Designer {

namespace {
struct UnaryKind {
  const char* title;
  uint8_t     opcode;
};

// Kinds 24..33. abs, cos and sin do not follow the kind order in their opcodes.
constexpr UnaryKind unaryKinds[] = {
  {"normalize", 16}, {"sqrt", 17}, {"all", 18},  {"any", 19}, {"fract", 20},
  {"floor", 21},     {"ceil", 22}, {"cos", 24},  {"sin", 25}, {"abs", 23},
};

const UnaryKind* unaryKind(uint16_t kind) {
  if(kind < 24 || kind > 33)
    return nullptr;
  return &unaryKinds[kind - 24];
}
}

std::string UMathNode::title() const {
  const UnaryKind* k = unaryKind(kind());
  return k != nullptr ? k->title : "?";
}

PortSpan UMathNode::inputs() const { return unlabelledGenericPorts(1); }

ValueId UMathNode::emit(Builder& b, CompiledNode& self) const {
  if(!isConnected(self, 0))
    return emitUnconnected(b);
  const UnaryKind* k = unaryKind(kind());
  if(k == nullptr)
    throw std::logic_error("invalid math node");
  const ValueId r   = b.newRegister(2);
  const ValueId v   = emitInput(b, self, 0);
  auto&         ins = b.append(k->opcode);
  ins.noThumbnail = 1;
  ins.operands[0] = r;
  ins.operands[1] = v;
  ins.imm         = clamp;
  ins.source      = this;
  return r;
}

}
