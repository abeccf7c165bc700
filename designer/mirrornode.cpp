/*
 * Declares the ports and stored fields of the mirror node and emits its one instruction. Each
 * input takes its connected value, or else the value stored in the node.
 */
#include "designer/mirrornode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The invert flags are written as the numbers 0 and 1.
constexpr StoredField<MirrorNode> Fields[] = {
    {&MirrorNode::source, 0, "src"}, {&MirrorNode::xOffset, 1, "ox"},      {&MirrorNode::invertX, 2, "mirrorX"},
    {&MirrorNode::yOffset, 3, "oy"}, {&MirrorNode::invertY, 4, "mirrorY"},
};
}

// The port order has to agree with the numbers in Fields and the input indices in emit: index 3 is
// the Y offset in all three.
PortSpan MirrorNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},     {&Types::vec1, "Axis X Offset"},    {&Types::boolean, "Invert Axis X"},
      {&Types::vec1, "Axis Y Offset"}, {&Types::boolean, "Invert Axis Y"},
  };
  return ports;
}

std::span<const StoredField<MirrorNode>> MirrorNode::fields() { return Fields; }

ValueId MirrorNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // A braced list is evaluated left to right, so the inputs are emitted in port order.
  return FilterKit::append(b, Opcode::Mirror, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 1, xOffset),
                               emitScalarInput(b, self, 2, invertX != 0 ? 1.f : 0.f),
                               emitScalarInput(b, self, 3, yOffset),
                               emitScalarInput(b, self, 4, invertY != 0 ? 1.f : 0.f),
                           });
}

}
