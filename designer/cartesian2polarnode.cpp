/*
 * Implements a node with a single texture source, kept as a project item, and compiles it into one
 * instruction that writes a new register. Property access ignores the index because there is just
 * one value.
 */
#include "designer/cartesian2polarnode.h"

#include "app/jsonnode.h"
#include "designer/filterkit.h"
#include "designer/itemjson.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

PortSpan Cartesian2PolarNode::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Source"}};
  return ports;
}

PortSpan Cartesian2PolarNode::outputs() const { return FilterKit::textureOutput(); }

Variant Cartesian2PolarNode::property(size_t) const { return Variant(source); }

void Cartesian2PolarNode::setProperty(size_t, const Variant& v) { v.tryGetItem(source); }

void Cartesian2PolarNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writeItem(writer, "src", source);
}

void Cartesian2PolarNode::load(const JsonNode& node) {
  Node::load(node);
  // The "src" key must match the one in save, or stored sources would no longer be found.
  source = readItem(node["src"]);
}

ValueId Cartesian2PolarNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 61, *this, result, {emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0})});
}

}
