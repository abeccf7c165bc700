/*
 * Emits a single TexCoord instruction that reads no inputs: its operand 0 is a fresh texture
 * register, which is also the value returned.
 */
#include "designer/texcoordnode.h"

#include "designer/materialbytecodebuilder.h"

namespace Designer {

PortSpan TexCoordNode::outputs() const {
  static const PortDesc ports[] = {{&Types::texture, "uv"}};
  return ports;
}

ValueId TexCoordNode::emit(Builder& b, CompiledNode&) const {
  const ValueId id  = b.newRegister(ValueClass::Texture);
  auto&         ins = b.append(Opcode::TexCoord);
  ins.noThumbnail   = 1;
  ins.operands[0]   = id;
  ins.source        = this;
  return id;
}

}
