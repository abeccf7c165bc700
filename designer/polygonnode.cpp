#include "designer/polygonnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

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
  return ports;
}

PortSpan PolygonNode::outputs() const { return FilterKit::textureOutput(); }

Variant PolygonNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void PolygonNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void PolygonNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void PolygonNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId PolygonNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 45, *this, result,
                           {
                             emitScalarInput(b, self, 0, sides),
                             emitScalarInput(b, self, 1, explode),
                             emitScalarInput(b, self, 2, gradient),
                             emitScalarInput(b, self, 3, rotation),
                             emitScalarInput(b, self, 4, scale),
                           });
}

}
