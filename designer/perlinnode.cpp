/*
 * Implements a noise generator whose two values can be edited, saved and wired. One row table ties
 * each field to a port index and a JSON key, and the property, save and load methods hand it to
 * shared helpers. emit uses the same indices for the operands of one instruction, so rows, ports
 * and operands must be renumbered together.
 */
#include "designer/perlinnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
// The strings are keys in saved graphs: after a rename, load would look for a key that existing
// files do not have.
constexpr StoredField<PerlinNode> Fields[] = {
  {&PerlinNode::scale, 0, "scale"},
  {&PerlinNode::disorder, 1, "disorder"},
};
}

PortSpan PerlinNode::inputs() const {
  // Stepped in whole numbers by the editors; the type belongs to this table alone.
  static const Type     steppedVec2(4, 1);
  static const PortDesc ports[] = {
    FilterKit::ranged(&steppedVec2, "Scale", {0, 0, 0, 0}, {64, 64, 0, 0}),
    {&Types::vec1, "Disorder"},
  };
  return ports;
}

PortSpan PerlinNode::outputs() const { return FilterKit::textureOutput(); }

Variant PerlinNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void PerlinNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void PerlinNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void PerlinNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId PerlinNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 33, *this, result,
                           {
                             emitVec2Input(b, self, 0, scale),
                             emitScalarInput(b, self, 1, disorder),
                           });
}

}
