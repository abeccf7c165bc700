/*
 * Describes the levels filter and compiles it to one Levels instruction with a source and five
 * scalars. Port indices 0 to 5 link the stored fields, the port list and the calls in emit, so all
 * three must keep the same order.
 */
#include "designer/levelsnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<LevelsNode> Fields[] = {
    {&LevelsNode::source, 0, "src"},
    {&LevelsNode::sourceMin, 1, "srcMin"},
    {&LevelsNode::sourceMid, 2, "srcMid"},
    {&LevelsNode::sourceMax, 3, "srcMax"},
    {&LevelsNode::destinationMin, 4, "dstMin"},
    {&LevelsNode::destinationMax, 5, "dstMax"},
};
}

PortSpan LevelsNode::inputs() const {
  // The source port is generic so that it also takes vectors, although the value stored for it is
  // a project item.
  static const PortDesc ports[] = {
      {&Types::generic, "Source"}, {&Types::vec1, "SrcMin"}, {&Types::vec1, "SrcMid"},
      {&Types::vec1, "SrcMax"},    {&Types::vec1, "DstMin"}, {&Types::vec1, "DstMax"},
  };
  return ports;
}

std::span<const StoredField<LevelsNode>> LevelsNode::fields() { return Fields; }

ValueId LevelsNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The result and six inputs make seven values, and an instruction has eight operand slots, which
  // leaves room for just one more.
  return FilterKit::append(b, Opcode::Levels, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 1, sourceMin),
                               emitScalarInput(b, self, 2, sourceMid),
                               emitScalarInput(b, self, 3, sourceMax),
                               emitScalarInput(b, self, 4, destinationMin),
                               emitScalarInput(b, self, 5, destinationMax),
                           });
}

}
