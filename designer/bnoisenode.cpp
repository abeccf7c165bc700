/*
 * Implements a node with one scalar, which is exposed as a property, stored under one file key and
 * compiled into a single instruction that writes a new register.
 */
#include "designer/bnoisenode.h"

#include "app/jsonnode.h"
#include "app/jsonwriter.h"
#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

PortSpan BNoiseNode::inputs() const {
  static const PortDesc ports[] = {{&Types::vec1, "Disorder"}};
  return ports;
}

PortSpan BNoiseNode::outputs() const { return FilterKit::textureOutput(); }

Variant BNoiseNode::property(size_t) const { return Variant(disorder); }

void BNoiseNode::setProperty(size_t, const Variant& v) { v.tryGetFloat(disorder); }

void BNoiseNode::save(JsonWriter& writer) const {
  // The base part is written first, and load reads in the same order; both must use the same
  // "disorder" key.
  Node::save(writer);
  writer.writeFloat("disorder", disorder);
}

void BNoiseNode::load(const JsonNode& node) {
  Node::load(node);
  disorder = node["disorder"].toFloat();
}

ValueId BNoiseNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 36, *this, result, {emitScalarInput(b, self, 0, disorder)});
}

}
