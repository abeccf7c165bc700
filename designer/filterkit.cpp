/*
 * Builds port descriptors and appends instructions in the one layout that the node kinds share.
 */
#include "designer/filterkit.h"

#include "designer/materialbytecodebuilder.h"
#include "designer/node.h"

#include <stdexcept>

namespace Designer {

PortDesc FilterKit::ranged(const Type* type, const char* label, const Vec4& min, const Vec4& max) {
  PortDesc p(type, label);
  p.min = min;
  p.max = max;
  return p;
}

PortSpan FilterKit::textureOutput() {
  static const PortDesc ports[] = {{&Types::texture, ""}};
  return ports;
}

ValueId FilterKit::append(MaterialBytecode::Builder& b, Opcode op, const Node& source, ValueId result,
                          std::initializer_list<ValueId> operands, uint64_t imm) {
  // Checked before the append, so a failure leaves no half-filled instruction in the builder.
  // Operand 0 is the result, so seven inputs occupy operands 1 to 7.
  if(operands.size() > 7)
    throw std::logic_error("an instruction has at most seven operands");
  auto& ins       = b.append(op);
  ins.operands[0] = result;
  size_t k        = 1;
  for(const ValueId& v : operands)
    ins.operands[k++] = v;
  ins.imm    = imm;
  ins.source = &source;
  return result;
}

}
