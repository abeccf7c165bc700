/*
 * Compiles the warp filter into one instruction fed by source, map and intensity. The field rows,
 * the ports and the input numbers in emit share the order 0 to 2 and must be changed together.
 */
#include "designer/warpnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<WarpNode> Fields[] = {
    {&WarpNode::source, 0, "src"},
    {&WarpNode::map, 1, "map"},
    {&WarpNode::intensity, 2, "intensity"},
};
}

PortSpan WarpNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},
      {&Types::texture, "Map"},
      {&Types::vec1, "Intensity"},
  };
  return ports;
}

std::span<const StoredField<WarpNode>> WarpNode::fields() { return Fields; }

ValueId WarpNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The list is evaluated left to right before the call, so the inputs' instructions come ahead of
  // the Warp record.
  return FilterKit::append(b, Opcode::Warp, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 1, map, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 2, intensity),
                           });
}

}
