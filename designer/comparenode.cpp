#include "designer/comparenode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"

#include <stdexcept>

namespace Designer {

CompareNode::CompareNode(uint16_t kindId) : kindId(kindId) { setFlags(Compact); }

std::string CompareNode::title() const {
  static const char* const titles[] = {"=", "!=", "<", "<=", ">", ">="};
  if(kindId < 18 || kindId > 23)
    return "?";
  return titles[kindId - 18];
}

PortSpan CompareNode::inputs() const { return unlabelledGenericPorts(2); }

PortSpan CompareNode::outputs() const { return unlabelledGenericPorts(1); }

ValueId CompareNode::emit(Builder& b, CompiledNode& self) const {
  if(kindId < 18 || kindId > 23)
    throw std::logic_error("unreachable");
  const ValueId r   = b.newRegister(2);
  const ValueId v0  = emitVec4Input(b, self, 0, Vec4{0, 0, 0, 0});
  const ValueId v1  = emitVec4Input(b, self, 1, Vec4{0, 0, 0, 0});
  auto&         ins = b.append(uint8_t(kindId - 8));
  ins.noThumbnail = 1;
  ins.operands[0] = r;
  ins.operands[1] = v0;
  ins.operands[2] = v1;
  ins.source      = this;
  return r;
}

}
