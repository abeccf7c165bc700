#include "designer/gradientmapnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<GradientMapNode> Fields[] = {
  {&GradientMapNode::map, 0, "map"},
  {&GradientMapNode::gradient, 1, "gradient"},
};
}

PortSpan GradientMapNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Map"},
    {&Types::texture, "Gradient"},
  };
  return ports;
}

PortSpan GradientMapNode::outputs() const { return FilterKit::textureOutput(); }

Variant GradientMapNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void GradientMapNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void GradientMapNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void GradientMapNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId GradientMapNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 43, *this, result,
                           {
                             emitTextureInput(b, self, 0, map, Vec4{0, 0, 0, 0}),
                             emitTextureInput(b, self, 1, gradient, Vec4{0, 0, 0, 0}),
                           });
}

}
