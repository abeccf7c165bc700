/*
 * Implements a noise generator with a two-component scale and a disorder value. Property access
 * and storage go through shared helpers driven by the field table, and emit combines the same two
 * members with their inputs in one instruction. The result register is reserved first and handed
 * to the append call as its target.
 */
#include "designer/simplexnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<SimplexNode> Fields[] = {
  {&SimplexNode::scale, 0, "scale"},
  {&SimplexNode::disorder, 1, "disorder"},
};
}

PortSpan SimplexNode::inputs() const {
  // Stepped in whole numbers by the editors; the type belongs to this table alone.
  static const Type     steppedVec2(4, 1);
  // Static because the returned span only refers to the ports, which in turn point to the static
  // type above.
  static const PortDesc ports[] = {
    FilterKit::ranged(&steppedVec2, "Scale", {0, 0, 0, 0}, {64, 64, 0, 0}),
    {&Types::vec1, "Disorder"},
  };
  return ports;
}

PortSpan SimplexNode::outputs() const { return FilterKit::textureOutput(); }

Variant SimplexNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void SimplexNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void SimplexNode::save(JsonWriter& writer) const {
  // The base part is written before the fields, and load reads in the same order.
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void SimplexNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId SimplexNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 34, *this, result,
                           {
                             emitVec2Input(b, self, 0, scale),
                             emitScalarInput(b, self, 1, disorder),
                           });
}

}
