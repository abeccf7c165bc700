/*
 * Lists the six inputs of the 2D transform and compiles them into one instruction. The field rows,
 * the ports and the input numbers passed in emit share the order 0 to 5, so adding or moving an
 * input means changing all three.
 */
#include "designer/transform2dnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The tiling mode is a float in memory but takes the Integer form, so 1.0 is kept in the file as
// the integer 1.
constexpr StoredField<Transform2dNode> Fields[] = {
    {&Transform2dNode::source, 0, "src"},      {&Transform2dNode::tiling, 1, "tiling", StoredValue::Form::Integer},
    {&Transform2dNode::offset, 2, "offset"},   {&Transform2dNode::scale, 3, "scale"},
    {&Transform2dNode::rotation, 4, "rotate"}, {&Transform2dNode::matteColor, 5, "color"},
};
}

PortSpan Transform2dNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"}, {&Types::enumeration, "Tiling", {"Repeat", "Clamp"}},
      {&Types::vec2, "Offset"},    {&Types::vec2, "Scale"},
      {&Types::angle, "Rotation"}, {&Types::vec4, "Mate color"},
  };
  return ports;
}

std::span<const StoredField<Transform2dNode>> Transform2dNode::fields() { return Fields; }

ValueId Transform2dNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The elements of a braced list are evaluated left to right, so inputs are emitted in port
  // order, and their instructions precede the Transform2d record that reads them.
  return FilterKit::append(b, Opcode::Transform2d, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 1, tiling),
                               emitVec2Input(b, self, 2, offset),
                               emitVec2Input(b, self, 3, scale),
                               emitScalarInput(b, self, 4, rotation),
                               // Unconnected, the matte is a colour standing for a texture.
                               emitTextureInput(b, self, 5, ProjectItem(), matteColor),
                           });
}

}
