/*
 * Declares the material output's inputs and compiles each connected one into a store instruction,
 * whose channel number is the input's position in the list.
 */
#include "designer/pbroutnode.h"

#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

PbrOutNode::PbrOutNode() { setFlags(0); }

PortSpan PbrOutNode::inputs() const {
  // The input's position is the channel it is stored into (TextureChannel).
  static const PortDesc ports[] = {
      {&Types::generic, "Albedo"},
      {&Types::generic, "Normal"},
      {&Types::generic, "Metallic"},
      {&Types::generic, "Roughness"},
      {&Types::generic, "Ambient occlusion"},
      {&Types::generic, "Displacement"},
      {&Types::generic, "Emmision"},
  };
  return ports;
}

ValueId PbrOutNode::emit(Builder& b, CompiledNode& self) const {
  const size_t channels = inputs().size();
  for(size_t i = 0; i < channels; ++i) {
    if(!isConnected(self, i))
      continue;
    // The input is emitted first, so its value exists when the store names it as operand.
    const ValueId v   = emitInput(b, self, i);
    auto&         ins = b.append(Opcode::StoreOutput);
    ins.noThumbnail   = 1;
    ins.operands[0]   = v;
    // Skipped inputs leave gaps: with only Normal connected, the single store carries 1.
    ins.imm           = i;
    ins.source        = this;
  }
  return ValueId{};
}

}
