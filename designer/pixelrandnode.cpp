/*
 * Implements a random-cell texture generator with two wirable values and one switch that is a
 * property only. The input list therefore has two ports and the property list three, and the first
 * two must stay in the same order because one field row serves both. emit appends one instruction
 * and returns its result register.
 */
#include "designer/pixelrandnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<PixelRandNode> Fields[] = {
    {&PixelRandNode::size, 0, "size"},
    {&PixelRandNode::disorder, 1, "disorder"},
    {&PixelRandNode::rgba, 2, "rgba", StoredValue::Form::Bool},
};
}

PortSpan PixelRandNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::ivec2, "Size"},
      {&Types::vec1, "Disorder"},
  };
  return ports;
}

PortSpan PixelRandNode::properties() const {
  static const PortDesc ports[] = {
      FilterKit::ranged(&Types::ivec2, "Size", {1, 1, 0, 0}, {256, 256, 0, 0}),
      {&Types::vec1, "Disorder"},
      {&Types::boolean, "RGBA"},
  };
  return ports;
}

std::span<const StoredField<PixelRandNode>> PixelRandNode::fields() { return Fields; }

ValueId PixelRandNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The switch has no port, so NoInput replaces the index; a stored 1 goes in as 1.f.
  return FilterKit::append(b, Opcode::PixelNoise, *this, result,
                           {
                               emitVec2Input(b, self, 0, size),
                               emitScalarInput(b, self, 1, disorder),
                               emitScalarInput(b, self, FilterKit::NoInput, rgba != 0 ? 1.f : 0.f),
                           });
}

}
