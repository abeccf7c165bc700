#include "designer/gradientlinearnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<GradientLinearNode> Fields[] = {
  {&GradientLinearNode::tiling, 0, "tiling"},
  {&GradientLinearNode::position, 1, "position"},
  {&GradientLinearNode::rotation, 2, "rotation", StoredValue::Form::Integer},
};
}

PortSpan GradientLinearNode::inputs() const {
  // Stepped in whole numbers by the editors; the type belongs to this table alone.
  static const Type     steppedVec1(3, 1);
  static const PortDesc ports[] = {
    FilterKit::ranged(&steppedVec1, "Tiling", {1, 0, 0, 0}, {16, 0, 0, 0}),
    {&Types::vec1, "Position"},
    {&Types::enumeration, "Rotation", {"0", "90", "180", "270"}},
  };
  return ports;
}

PortSpan GradientLinearNode::outputs() const { return FilterKit::textureOutput(); }

Variant GradientLinearNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void GradientLinearNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void GradientLinearNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void GradientLinearNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId GradientLinearNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 42, *this, result,
                           {
                             emitScalarInput(b, self, 0, tiling),
                             emitScalarInput(b, self, 1, position),
                             emitScalarInput(b, self, 2, rotation),
                           });
}

}
