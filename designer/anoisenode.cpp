/*
 * Describes three stored values as file fields and as input ports, and compiles them into one
 * ANoise instruction that writes a new texture register. The number in a Fields row, the port's
 * position in inputs() and the index passed in emit all mean the same input, so they must be
 * changed together.
 */
#include "designer/anoisenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<ANoiseNode> Fields[] = {
    {&ANoiseNode::amount, 0, "amount"},
    {&ANoiseNode::rotate, 1, "rotate"},
    {&ANoiseNode::disorder, 2, "disorder"},
};
}

PortSpan ANoiseNode::inputs() const {
  // Stepped in whole numbers by the editors; the type belongs to this table alone. The
  // default amount's y lies above the editor's maximum.
  static const Type     steppedVec2(TypeDimension::Vec2, ScalarKind::Stepped);
  static const PortDesc ports[] = {
      FilterKit::ranged(&steppedVec2, "Amount", {0, 0, 0, 0}, {64, 64, 0, 0}),
      {&Types::boolean, "Rotate"},
      {&Types::vec1, "Disorder"},
  };
  return ports;
}

std::span<const StoredField<ANoiseNode>> ANoiseNode::fields() { return Fields; }

ValueId ANoiseNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // A braced list is evaluated left to right, so the inputs are emitted in port order.
  return FilterKit::append(b, Opcode::ANoise, *this, result,
                           {
                               emitVec2Input(b, self, 0, amount),
                               emitScalarInput(b, self, 1, rotate != 0 ? 1.f : 0.f),
                               emitScalarInput(b, self, 2, disorder),
                           });
}

}
