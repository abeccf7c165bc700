#include "designer/distancenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<DistanceNode> Fields[] = {
  {&DistanceNode::source, 0, "src"},
  {&DistanceNode::maxDistance, 1, "maxDist"},
};
}

PortSpan DistanceNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Source"},
    FilterKit::ranged(&Types::vec1, "Max distance", {0, 0, 0, 0}, {1, 0, 0, 0}),
  };
  return ports;
}

PortSpan DistanceNode::outputs() const { return FilterKit::textureOutput(); }

Variant DistanceNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void DistanceNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void DistanceNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void DistanceNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId DistanceNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 58, *this, result,
                           {
                             emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                             emitScalarInput(b, self, 1, maxDistance),
                           });
}

}
