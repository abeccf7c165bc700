/*
 * Describes a texture source and two scalars as file fields, input ports and editor properties,
 * and compiles them into one DirectionalBlur instruction. Rows in Fields are not in port order;
 * the index in each row links it to its port, with intensity at 1 and rotation at 2.
 */
#include "designer/blurnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The rotation is keyed "angle" in files although its label is "Rotation".
constexpr StoredField<BlurNode> Fields[] = {
    {&BlurNode::source, 0, "src"},
    {&BlurNode::rotation, 2, "angle"},
    {&BlurNode::intensity, 1, "intensity"},
};
}

PortSpan BlurNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},
      {&Types::vec1, "Intensity"},
      {&Types::angle, "Rotation"},
  };
  return ports;
}

PortSpan BlurNode::properties() const {
  // Must keep the order of inputs(), since the Fields indices fit both tables. The default
  // intensity of 0.1 sits at the upper end of this range.
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},
      FilterKit::ranged(&Types::vec1, "Intensity", {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}),
      {&Types::angle, "Rotation"},
  };
  return ports;
}

std::span<const StoredField<BlurNode>> BlurNode::fields() { return Fields; }

ValueId BlurNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::DirectionalBlur, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 1, intensity),
                               emitScalarInput(b, self, 2, rotation),
                           });
}

}
