/*
 * Describes a gradient filter by a field table and a port table and compiles it to one
 * GradientLinear instruction. Both tables and emit use the port indices 0 to 2, so a port that is
 * added or moved has to change in all three places.
 */
#include "designer/gradientlinearnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The rotation lives in a float but is stored in integer form, because it is an item index.
constexpr StoredField<GradientLinearNode> Fields[] = {
    {&GradientLinearNode::tiling, 0, "tiling"},
    {&GradientLinearNode::position, 1, "position"},
    {&GradientLinearNode::rotation, 2, "rotation", StoredValue::Form::Integer},
};
}

PortSpan GradientLinearNode::inputs() const {
  // Stepped in whole numbers by the editors; the type belongs to this table alone.
  static const Type     steppedVec1(TypeDimension::Vec1, ScalarKind::Stepped);
  // Static, since the returned span refers to this array and does not own it.
  static const PortDesc ports[] = {
      FilterKit::ranged(&steppedVec1, "Tiling", {1, 0, 0, 0}, {16, 0, 0, 0}),
      {&Types::vec1, "Position"},
      {&Types::enumeration, "Rotation", {"0", "90", "180", "270"}},
  };
  return ports;
}

std::span<const StoredField<GradientLinearNode>> GradientLinearNode::fields() { return Fields; }

ValueId GradientLinearNode::emit(Builder& b, CompiledNode& self) const {
  // Claimed before the inputs are emitted, so the result has a lower register number than those
  // they newly claim.
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::GradientLinear, *this, result,
                           {
                               emitScalarInput(b, self, 0, tiling),
                               emitScalarInput(b, self, 1, position),
                               emitScalarInput(b, self, 2, rotation),
                           });
}

}
