/*
 * Compiles a fill texture, a channel switch and a disorder into one FillToRandom instruction,
 * where the switch is an editable property but not a pin.
 */
#include "designer/filltorandcolornode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<FillToRandColorNode> Fields[] = {
    {&FillToRandColorNode::fill, 0, "src"},
    {&FillToRandColorNode::rgba, 2, "rgba", StoredValue::Form::Bool},
    {&FillToRandColorNode::disorder, 1, "disorder"},
};
}

PortSpan FillToRandColorNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Fill"},
      {&Types::vec1, "Disorder"},
  };
  return ports;
}

// RGBA has to stay last: the first two entries share their indices with inputs(), so Disorder is 1
// in both lists and the pinless property takes 2.
PortSpan FillToRandColorNode::properties() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Fill"},
      {&Types::vec1, "Disorder"},
      {&Types::boolean, "RGBA"},
  };
  return ports;
}

std::span<const StoredField<FillToRandColorNode>> FillToRandColorNode::fields() { return Fields; }

ValueId FillToRandColorNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The operand order differs from the property order: rgba is operand 2 and disorder operand 3.
  return FilterKit::append(b, Opcode::FillToRandom, *this, result,
                           {
                               emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, FilterKit::NoInput, rgba != 0 ? 1.f : 0.f),
                               emitScalarInput(b, self, 1, disorder),
                           });
}

}
