/*
 * Implements a tiled shape generator with five values. The field table links members to port
 * indices and file keys, the port table describes them to editors, and emit passes them as
 * operands in port order. The pattern is an item number held in a float and written to files as an
 * integer.
 */
#include "designer/shapenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The number in a row, not its position, names the port: size stands before scale but belongs to
// port 3, and scale to port 2.
constexpr StoredField<ShapeNode> Fields[] = {
    {&ShapeNode::pattern, 0, "shape", StoredValue::Form::Integer},
    {&ShapeNode::tiling, 1, "tiling"},
    {&ShapeNode::size, 3, "size"},
    {&ShapeNode::scale, 2, "scale"},
    {&ShapeNode::rotation, 4, "rotate"},
};
}

PortSpan ShapeNode::inputs() const {
  // Stepped in whole numbers by the editors; the type belongs to this table alone.
  static const Type     steppedVec2(TypeDimension::Vec2, ScalarKind::Stepped);
  static const PortDesc ports[] = {
      {&Types::enumeration, "Pattern", {"Square", "Disc", "Paraboloid", "Bell", "Gaussian", "Thorn", "Pyramid"}},
      FilterKit::ranged(&steppedVec2, "Tiling", {1, 1, 0, 0}, {64, 64, 0, 0}),
      {&Types::vec1, "Scale"},
      {&Types::vec2, "Size"},
      {&Types::angle, "Rotation"},
  };
  return ports;
}

std::span<const StoredField<ShapeNode>> ShapeNode::fields() { return Fields; }

ValueId ShapeNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // Choosing "Gaussian" passes 4, its position in the Pattern list counted from 0.
  return FilterKit::append(b, Opcode::Shape, *this, result,
                           {
                               emitScalarInput(b, self, 0, pattern),
                               emitVec2Input(b, self, 1, tiling),
                               emitScalarInput(b, self, 2, scale),
                               emitVec2Input(b, self, 3, size),
                               emitScalarInput(b, self, 4, rotation),
                           });
}

}
