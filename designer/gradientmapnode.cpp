/*
 * Declares a lookup node with two texture ports and compiles it to one GradientMap instruction.
 * The field table, the port list and emit agree that port 0 is the map and port 1 the gradient;
 * swapping them in one place alone would mix up the two textures.
 */
#include "designer/gradientmapnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<GradientMapNode> Fields[] = {
    {&GradientMapNode::map, 0, "map"},
    {&GradientMapNode::gradient, 1, "gradient"},
};
}

PortSpan GradientMapNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Map"},
      {&Types::texture, "Gradient"},
  };
  return ports;
}

std::span<const StoredField<GradientMapNode>> GradientMapNode::fields() { return Fields; }

ValueId GradientMapNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The braced list is evaluated left to right before the call, so code for the map precedes code
  // for the gradient.
  return FilterKit::append(b, Opcode::GradientMap, *this, result,
                           {
                               emitTextureInput(b, self, 0, map, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 1, gradient, Vec4{0, 0, 0, 0}),
                           });
}

}
