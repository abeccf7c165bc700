/*
 * Compiles a fill texture and a size mode into one FillToSize instruction.
 */
#include "designer/filltosizenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<FillToSizeNode> Fields[] = {
    {&FillToSizeNode::fill, 0, "src"},
    {&FillToSizeNode::mode, 1, "mode", StoredValue::Form::Integer},
};
}

// The order of the items gives mode its meaning: 0 is Max(X,Y), 1 is X and 2 is Y. The number is
// what gets stored, so reordering them would change existing graphs.
PortSpan FillToSizeNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Fill"},
      {&Types::enumeration, "Mode", {"Max(X,Y)", "X", "Y"}},
  };
  return ports;
}

std::span<const StoredField<FillToSizeNode>> FillToSizeNode::fields() { return Fields; }

ValueId FillToSizeNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::FillToSize, *this, result,
                           {
                               emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 1, mode),
                           });
}

}
