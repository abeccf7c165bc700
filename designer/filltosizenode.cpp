#include "designer/filltosizenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<FillToSizeNode> Fields[] = {
  {&FillToSizeNode::fill, 0, "src"},
  {&FillToSizeNode::mode, 1, "mode", StoredValue::Form::Integer},
};
}

PortSpan FillToSizeNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Fill"},
    {&Types::enumeration, "Mode", {"Max(X,Y)", "X", "Y"}},
  };
  return ports;
}

PortSpan FillToSizeNode::outputs() const { return FilterKit::textureOutput(); }

Variant FillToSizeNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void FillToSizeNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void FillToSizeNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void FillToSizeNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId FillToSizeNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 65, *this, result,
                           {
                             emitTextureInput(b, self, 0, fill, Vec4{0, 0, 0, 0}),
                             emitScalarInput(b, self, 1, mode),
                           });
}

}
