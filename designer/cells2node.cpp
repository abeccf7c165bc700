/*
 * Describes scale, edge width and disorder as file fields and as input ports, and compiles them
 * into one Cells2 instruction that writes a new texture register.
 */
#include "designer/cells2node.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The number is the input's position in inputs() and the index used in emit; reordering the ports
// means renumbering here and there.
constexpr StoredField<Cells2Node> Fields[] = {
    {&Cells2Node::scale, 0, "scale"},
    {&Cells2Node::edgeWidth, 1, "ewidth"},
    {&Cells2Node::disorder, 2, "disorder"},
};
}

PortSpan Cells2Node::inputs() const {
  // Stepped in whole numbers by the editors; the type belongs to this table alone.
  static const Type     steppedVec2(TypeDimension::Vec2, ScalarKind::Stepped);
  // Ranges are given as four components whatever the port's type: Scale fills two of them, Edge
  // width one, and the rest stay zero.
  static const PortDesc ports[] = {
      FilterKit::ranged(&steppedVec2, "Scale", {0, 0, 0, 0}, {64, 64, 0, 0}),
      FilterKit::ranged(&Types::vec1, "Edge width", {0, 0, 0, 0}, {0.1f, 0, 0, 0}),
      {&Types::vec1, "Disorder"},
  };
  return ports;
}

std::span<const StoredField<Cells2Node>> Cells2Node::fields() { return Fields; }

ValueId Cells2Node::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::Cells2, *this, result,
                           {
                               emitVec2Input(b, self, 0, scale),
                               emitScalarInput(b, self, 1, edgeWidth),
                               emitScalarInput(b, self, 2, disorder),
                           });
}

}
