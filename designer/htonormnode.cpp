/*
 * Compiles a height texture and an intensity into one HeightToNormal instruction. The stored
 * fields, the ports and emit are tied together by port index alone.
 */
#include "designer/htonormnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// The number is the port index and must follow the order in inputs(); the string is the name in
// the file, so changing it would lose values already saved.
constexpr StoredField<HtoNormNode> Fields[] = {
    {&HtoNormNode::source, 0, "src"},
    {&HtoNormNode::intensity, 1, "intensity"},
};
}

PortSpan HtoNormNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},
      FilterKit::ranged(&Types::vec1, "Intensity", {0, 0, 0, 0}, {3, 0, 0, 0}),
  };
  return ports;
}

std::span<const StoredField<HtoNormNode>> HtoNormNode::fields() { return Fields; }

ValueId HtoNormNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::HeightToNormal, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 1, intensity),
                           });
}

}
