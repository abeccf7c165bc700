/*
 * Compiles the curvature node into a Curvature instruction that writes a fresh texture register.
 * Each of the three inputs is passed together with its stored member as the value to fall back on.
 */
#include "designer/curvaturenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The numbers match the input slots that emit() reads and the order of the ports, so the three
// lists have to change together.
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

std::span<const StoredField<CurvatureNode>> CurvatureNode::fields() { return Fields; }

ValueId CurvatureNode::emit(Builder& b, CompiledNode& self) const {
  // An unconnected mask without an image counts as all content (white).
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::Curvature, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 1, contentMask, Vec4{1, 1, 1, 1}),
                               emitScalarInput(b, self, 2, intensity),
                           });
}

}
