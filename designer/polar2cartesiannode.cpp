/*
 * Implements a resampling node with one texture source. The item is edited as a property, stored
 * under "src" and passed to emit together with input 0, which ends in one appended instruction.
 */
#include "designer/polar2cartesiannode.h"

#include "app/jsonnode.h"
#include "designer/filterkit.h"
#include "designer/itemjson.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

PortSpan Polar2CartesianNode::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Source"}};
  return ports;
}

PortSpan Polar2CartesianNode::outputs() const { return FilterKit::textureOutput(); }

// With a single field the index is not checked, so an index of 5 also reads the source.
Variant Polar2CartesianNode::property(size_t) const { return Variant(source); }

void Polar2CartesianNode::setProperty(size_t, const Variant& v) { v.tryGetItem(source); }

void Polar2CartesianNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writeItem(writer, "src", source);
}

void Polar2CartesianNode::load(const JsonNode& node) {
  Node::load(node);
  source = readItem(node["src"]);
}

ValueId Polar2CartesianNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 62, *this, result, {emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0})});
}

}
