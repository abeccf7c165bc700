#include "designer/filltocolornode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<FillToColorNode> Fields[] = {
  {&FillToColorNode::fill, 0, "src"},
  {&FillToColorNode::color, 1, "clr"},
};
}

PortSpan FillToColorNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Fill"},
    {&Types::texture, "Color"},
  };
  return ports;
}

PortSpan FillToColorNode::outputs() const { return FilterKit::textureOutput(); }

Variant FillToColorNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void FillToColorNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void FillToColorNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void FillToColorNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId FillToColorNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 68, *this, result,
                           {
                             emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0}),
                             emitTextureInput(b, self, 1, color, Vec4{0, 0, 0, 0}),
                           });
}

}
