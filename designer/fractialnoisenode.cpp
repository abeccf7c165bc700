/*
 * Compiles five scalar inputs, with no texture among them, into one FractalNoise instruction.
 */
#include "designer/fractialnoisenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<FractialNoiseNode> Fields[] = {
    {&FractialNoiseNode::roughness, 0, "roughness"}, {&FractialNoiseNode::opacity, 1, "opacity"},
    {&FractialNoiseNode::minLevel, 2, "minLvl"},     {&FractialNoiseNode::maxLevel, 3, "maxLvl"},
    {&FractialNoiseNode::disorder, 4, "disorder"},
};
}

// The levels are integer ports from 0 to 16, though the members behind them are floats and are
// emitted through the same scalar path as the rest. Roughness and opacity run to 2, so their
// default of 1 sits mid-range.
PortSpan FractialNoiseNode::inputs() const {
  static const PortDesc ports[] = {
      FilterKit::ranged(&Types::vec1, "Roughness", {0, 0, 0, 0}, {2, 0, 0, 0}),
      FilterKit::ranged(&Types::vec1, "Global opacity", {0, 0, 0, 0}, {2, 0, 0, 0}),
      FilterKit::ranged(&Types::ivec1, "Min level", {0, 0, 0, 0}, {16, 0, 0, 0}),
      FilterKit::ranged(&Types::ivec1, "Max level", {0, 0, 0, 0}, {16, 0, 0, 0}),
      {&Types::vec1, "Disorder"},
  };
  return ports;
}

std::span<const StoredField<FractialNoiseNode>> FractialNoiseNode::fields() { return Fields; }

ValueId FractialNoiseNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // A braced list is evaluated from left to right, so the inputs are emitted in port order,
  // roughness first, and before the noise instruction that reads them.
  return FilterKit::append(b, Opcode::FractalNoise, *this, result,
                           {
                               emitScalarInput(b, self, 0, roughness),
                               emitScalarInput(b, self, 1, opacity),
                               emitScalarInput(b, self, 2, minLevel),
                               emitScalarInput(b, self, 3, maxLevel),
                               emitScalarInput(b, self, 4, disorder),
                           });
}

}
