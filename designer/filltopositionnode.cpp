#include "designer/filltopositionnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<FillToPositionNode> Fields[] = {
  {&FillToPositionNode::fill, 0, "src"},
};
}

PortSpan FillToPositionNode::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Fill"}};
  return ports;
}

PortSpan FillToPositionNode::outputs() const { return FilterKit::textureOutput(); }

Variant FillToPositionNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void FillToPositionNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void FillToPositionNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void FillToPositionNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId FillToPositionNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 67, *this, result, {emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0})});
}

}
