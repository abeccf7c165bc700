/*
 * Generates a texture from one scalar, which serves as the only input's stored value, as the
 * property and as the JSON member "disorder".
 */
#include "designer/wnoisenode.h"

#include "app/jsonnode.h"
#include "app/jsonwriter.h"
#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

PortSpan WNoiseNode::inputs() const {
  static const PortDesc ports[] = {{&Types::vec1, "Disorder"}};
  return ports;
}

PortSpan WNoiseNode::outputs() const { return FilterKit::textureOutput(); }

// The index is ignored, as the node has a single value to offer.
Variant WNoiseNode::property(size_t) const { return Variant(disorder); }

void WNoiseNode::setProperty(size_t, const Variant& v) { v.tryGetFloat(disorder); }

void WNoiseNode::save(JsonWriter& writer) const {
  Node::save(writer);
  writer.writeFloat("disorder", disorder);
}

void WNoiseNode::load(const JsonNode& node) {
  Node::load(node);
  disorder = node["disorder"].toFloat();
}

ValueId WNoiseNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  // The input is emitted while the arguments are evaluated, so its instructions precede the one
  // appended here.
  return FilterKit::append(b, 35, *this, result, {emitScalarInput(b, self, 0, disorder)});
}

}
