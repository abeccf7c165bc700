/*
 * Ends a mask program by storing its texture input as the result.
 */
#include "designer/maskoutnode.h"

#include "app/foundation/projectitem.h"
#include "designer/compilednode.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

MaskOutNode::MaskOutNode() { setFlags(Compact); }

PortSpan MaskOutNode::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Mask"}};
  return ports;
}

ValueId MaskOutNode::emit(Builder& b, CompiledNode& self) const {
  // The null item is passed because this node keeps no texture of its own; the zero vector is the
  // fallback colour.
  const ValueId v   = emitTextureInput(b, self, 0, ProjectItem(), Vec4{0, 0, 0, 0});
  auto&         ins = b.append(Opcode::StoreOutput);
  ins.operands[0]   = v;
  return ValueId{};
}

}
