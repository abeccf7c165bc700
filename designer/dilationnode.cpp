#include "designer/dilationnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
// Files keep the padding under "size".
constexpr StoredField<DilationNode> Fields[] = {
    {&DilationNode::source, 0, "src"},
    {&DilationNode::contentMask, 1, "contentMask"},
    {&DilationNode::padding, 2, "size"},
};
}

PortSpan DilationNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},
      {&Types::texture, "Content mask"},
      {&Types::vec1, "Padding"},
  };
  return ports;
}

std::span<const StoredField<DilationNode>> DilationNode::fields() { return Fields; }

ValueId DilationNode::emit(Builder& b, CompiledNode& self) const {
  // Immediate 0: the evaluator takes operand 2 as the mask (not the source itself). An
  // unconnected mask without an image is transparent black, that is no content.
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::Dilation, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitTextureInput(b, self, 1, contentMask, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 2, padding),
                           });
}

}
