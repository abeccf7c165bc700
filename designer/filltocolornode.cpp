/*
 * Compiles two texture inputs, the fill result and the colours, into one FillToColor instruction.
 */
#include "designer/filltocolornode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<FillToColorNode> Fields[] = {
    {&FillToColorNode::fill, 0, "src"},
    {&FillToColorNode::color, 1, "clr"},
};
}

PortSpan FillToColorNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Fill"},
      {&Types::texture, "Color"},
  };
  return ports;
}

std::span<const StoredField<FillToColorNode>> FillToColorNode::fields() { return Fields; }

ValueId FillToColorNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The result takes operand 0, so input i lands in operand i + 1: fill, input 0, is operand 1 and
  // color, input 1, is operand 2.
  return FilterKit::append(b, Opcode::FillToColor, *this, result,
                           {
                               emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 1, color, Vec4{0, 0, 0, 0}),
                           });
}

}
