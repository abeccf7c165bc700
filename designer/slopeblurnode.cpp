#include "designer/slopeblurnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<SlopeBlurNode> Fields[] = {
  {&SlopeBlurNode::mode, 0, "mode", StoredValue::Form::Integer},
  {&SlopeBlurNode::source, 1, "src"},
  {&SlopeBlurNode::map, 2, "map"},
  {&SlopeBlurNode::intensity, 3, "intensity"},
};
}

PortSpan SlopeBlurNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::enumeration, "Mode", {"Blur", "Min", "Max"}},
    {&Types::texture, "Source"},
    {&Types::texture, "Map"},
    FilterKit::ranged(&Types::vec1, "Intensity", {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}),
  };
  return ports;
}

PortSpan SlopeBlurNode::outputs() const { return FilterKit::textureOutput(); }

Variant SlopeBlurNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void SlopeBlurNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void SlopeBlurNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void SlopeBlurNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId SlopeBlurNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 50, *this, result,
                           {
                             emitScalarInput(b, self, 0, mode),
                             emitTextureInput(b, self, 1, source, Vec4{0, 0, 0, 0}),
                             emitTextureInput(b, self, 2, map, Vec4{0, 0, 0, 0}),
                             emitScalarInput(b, self, 3, intensity),
                           });
}

}
