/*
 * Implements a texture filter with a mode, two texture sources and a strength. One index per value
 * links its field row, port and operand, so moving a port means moving the other two. emit passes
 * each stored item along with its texture input.
 */
#include "designer/slopeblurnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The mode is a float in memory but an integer in the file, so "Max" is stored as 2.
constexpr StoredField<SlopeBlurNode> Fields[] = {
    {&SlopeBlurNode::mode, 0, "mode", StoredValue::Form::Integer},
    {&SlopeBlurNode::source, 1, "src"},
    {&SlopeBlurNode::map, 2, "map"},
    {&SlopeBlurNode::intensity, 3, "intensity"},
};
}

PortSpan SlopeBlurNode::inputs() const {
  // Intensity spans only 0 to 0.1, and the member's default of 0.1 sits at the upper end.
  static const PortDesc ports[] = {
      {&Types::enumeration, "Mode", {"Blur", "Min", "Max"}},
      {&Types::texture, "Source"},
      {&Types::texture, "Map"},
      FilterKit::ranged(&Types::vec1, "Intensity", {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}),
  };
  return ports;
}

std::span<const StoredField<SlopeBlurNode>> SlopeBlurNode::fields() { return Fields; }

ValueId SlopeBlurNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::SlopeBlur, *this, result,
                           {
                               emitScalarInput(b, self, 0, mode),
                               emitTextureInput(b, self, 1, source, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 2, map, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 3, intensity),
                           });
}

}
