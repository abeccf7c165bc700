#include "designer/fillnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<FillNode> Fields[] = {
  {&FillNode::source, 0, "src"},
};
}

PortSpan FillNode::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Source"}};
  return ports;
}

PortSpan FillNode::outputs() const { return FilterKit::textureOutput(); }

Variant FillNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void FillNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void FillNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void FillNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId FillNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 64, *this, result, {emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0})});
}

}
