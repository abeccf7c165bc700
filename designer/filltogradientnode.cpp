/*
 * Feeds two textures and four scalars into one FillToGradient instruction, each keeping the same
 * index in the field table, the port list and the emit calls.
 */
#include "designer/filltogradientnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The number is the port index and the string the stored key. angleVariation, for instance, has 3
// here, is the fourth port and is emitted as input 3; inserting a port means renumbering all three
// places.
constexpr StoredField<FillToGradientNode> Fields[] = {
    {&FillToGradientNode::fill, 0, "src"},
    {&FillToGradientNode::angle, 1, "angle"},
    {&FillToGradientNode::angleMultiplier, 2, "angleMul"},
    {&FillToGradientNode::angleVariation, 3, "angleVar"},
    {&FillToGradientNode::multiplyByBox, 4, "mulByBbox"},
    {&FillToGradientNode::disorder, 5, "disorder"},
};
}

PortSpan FillToGradientNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Fill"},
      {&Types::texture, "Angle"},
      {&Types::vec1, "Angle multiplayer"},
      {&Types::vec1, "Angle variation"},
      {&Types::vec1, "Multiply by bbox size"},
      {&Types::vec1, "Disorder"},
  };
  return ports;
}

std::span<const StoredField<FillToGradientNode>> FillToGradientNode::fields() { return Fields; }

ValueId FillToGradientNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // Six inputs follow the result here, one fewer than the seven append accepts.
  return FilterKit::append(b, Opcode::FillToGradient, *this, result,
                           {
                               emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 1, angle, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 2, angleMultiplier),
                               emitScalarInput(b, self, 3, angleVariation),
                               emitScalarInput(b, self, 4, multiplyByBox),
                               emitScalarInput(b, self, 5, disorder),
                           });
}

}
