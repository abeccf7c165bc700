/*
 * Compiles a node with a single texture input into one Fill instruction, using index 0 for the
 * stored field, the port and the emitted input alike.
 */
#include "designer/fillnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<FillNode> Fields[] = {
    {&FillNode::source, 0, "src"},
};
}

PortSpan FillNode::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Source"}};
  return ports;
}

std::span<const StoredField<FillNode>> FillNode::fields() { return Fields; }

ValueId FillNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::Fill, *this, result, {emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0})});
}

}
