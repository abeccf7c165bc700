/*
 * Compiles the fill texture into one FillToPosition instruction that writes a new texture
 * register.
 */
#include "designer/filltopositionnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<FillToPositionNode> Fields[] = {
    {&FillToPositionNode::fill, 0, "src"},
};
}

PortSpan FillToPositionNode::inputs() const {
  // Static because the returned span only refers to the array; a local one would be gone when the
  // caller reads it.
  static const PortDesc ports[] = {{&Types::texture, "Fill"}};
  return ports;
}

std::span<const StoredField<FillToPositionNode>> FillToPositionNode::fields() { return Fields; }

ValueId FillToPositionNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::FillToPosition, *this, result,
                           {emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0})});
}

}
