#include "designer/warpnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<WarpNode> Fields[] = {
  {&WarpNode::source, 0, "src"},
  {&WarpNode::map, 1, "map"},
  {&WarpNode::intensity, 2, "intensity"},
};
}

PortSpan WarpNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Source"},
    {&Types::texture, "Map"},
    {&Types::vec1, "Intensity"},
  };
  return ports;
}

PortSpan WarpNode::outputs() const { return FilterKit::textureOutput(); }

Variant WarpNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void WarpNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void WarpNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void WarpNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId WarpNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 52, *this, result,
                           {
                             emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                             emitTextureInput(b, self, 1, map, Vec4{0, 0, 0, 0}),
                             emitScalarInput(b, self, 2, intensity),
                           });
}

}
