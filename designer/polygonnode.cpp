/*
 * Implements a polygon generator with five values, each of which is stored field, port and operand
 * under one index. The field table gives the base class what it needs to edit and store them,
 * while emit reads the members directly. Adding a value means touching the table, the ports and
 * the operand list alike.
 */
#include "designer/polygonnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// Sides and gradient are written as numbers and read back as integers: whole numbers
// survive, fractions read as 0.
constexpr StoredField<PolygonNode> Fields[] = {
    {&PolygonNode::sides, 0, "sides", StoredValue::Form::ReadAsInteger},
    {&PolygonNode::explode, 1, "explode"},
    {&PolygonNode::gradient, 2, "gradient", StoredValue::Form::ReadAsInteger},
    {&PolygonNode::rotation, 3, "rotation"},
    {&PolygonNode::scale, 4, "scale"},
};
}

PortSpan PolygonNode::inputs() const {
  static const PortDesc ports[] = {
      FilterKit::ranged(&Types::ivec1, "Sides", {3, 0, 0, 0}, {32, 0, 0, 0}),
      FilterKit::ranged(&Types::vec1, "Explode", {0, 0, 0, 0}, {1, 0, 0, 0}),
      {&Types::enumeration, "Gradient", {"No gradient", "Normal", "Inverted"}},
      FilterKit::ranged(&Types::vec1, "Rotation", {0, 0, 0, 0}, {1, 0, 0, 0}),
      FilterKit::ranged(&Types::vec1, "Scale", {0, 0, 0, 0}, {1, 0, 0, 0}),
  };
  // The span points into the static array, which is built on the first call and outlives it.
  return ports;
}

std::span<const StoredField<PolygonNode>> PolygonNode::fields() { return Fields; }

ValueId PolygonNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The gradient travels as the number of its item, so "Inverted" is passed as 2.
  return FilterKit::append(b, Opcode::Polygon, *this, result,
                           {
                               emitScalarInput(b, self, 0, sides),
                               emitScalarInput(b, self, 1, explode),
                               emitScalarInput(b, self, 2, gradient),
                               emitScalarInput(b, self, 3, rotation),
                               emitScalarInput(b, self, 4, scale),
                           });
}

}
