#include "designer/curvaturenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/storedvalue.h"

namespace Designer {

namespace {
constexpr StoredField<CurvatureNode> Fields[] = {
  {&CurvatureNode::source, 0, "src"},
  {&CurvatureNode::contentMask, 1, "contentMask"},
  {&CurvatureNode::intensity, 2, "intensity"},
};
}

PortSpan CurvatureNode::inputs() const {
  static const PortDesc ports[] = {
    {&Types::texture, "Src"},
    {&Types::texture, "Content mask"},
    {&Types::vec1, "Intensity"},
  };
  return ports;
}

PortSpan CurvatureNode::outputs() const { return FilterKit::textureOutput(); }

Variant CurvatureNode::property(size_t i) const { return StoredValues::property(*this, Fields, i); }

void CurvatureNode::setProperty(size_t i, const Variant& v) { StoredValues::setProperty(*this, Fields, i, v); }

void CurvatureNode::save(JsonWriter& writer) const {
  Node::save(writer);
  StoredValues::save(*this, Fields, writer);
}

void CurvatureNode::load(const JsonNode& node) {
  Node::load(node);
  StoredValues::load(*this, Fields, node);
}

ValueId CurvatureNode::emit(Builder& b, CompiledNode& self) const {
  // An unconnected mask without an image counts as all content (white).
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, 56, *this, result,
                           {
                             emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                             emitTextureInput(b, self, 1, contentMask, Vec4{1, 1, 1, 1}),
                             emitScalarInput(b, self, 2, intensity),
                           });
}

}
