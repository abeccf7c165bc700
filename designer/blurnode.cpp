#include "designer/blurnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
// The rotation is keyed "angle" in files although its label is "Rotation".
constexpr StoredField<BlurNode> Fields[] = {
  {&BlurNode::source, 0, "src"},
  {&BlurNode::rotation, 2, "angle"},
  {&BlurNode::intensity, 1, "intensity"},
};
}

PortSpan BlurNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Source"},
    {&Types::vec1, "Intensity"},
    {&Types::angle, "Rotation"},
  };
  return ports;
}

PortSpan BlurNode::properties() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Source"},
    FilterKit::ranged(&Types::vec1, "Intensity", {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}),
    {&Types::angle, "Rotation"},
  };
  return ports;
}

PortSpan BlurNode::outputs() const { return FilterKit::textureOutput(); }

Variant BlurNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void BlurNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void BlurNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void BlurNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId BlurNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 49, *this, result,
                           {
                             emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                             emitScalarInput(b, self, 1, intensity),
                             emitScalarInput(b, self, 2, rotation),
                           });
}

}
