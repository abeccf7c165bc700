/*
 * Turns a source texture and a distance limit into one Distance instruction whose result is a new
 * texture register.
 */
#include "designer/distancenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
constexpr StoredField<DistanceNode> Fields[] = {
    {&DistanceNode::source, 0, "src"},
    {&DistanceNode::maxDistance, 1, "maxDist"},
};
}

// The 0 to 1 range only describes the port: emit hands maxDistance on as it is stored, without
// clamping it here.
PortSpan DistanceNode::inputs() const {
  static const PortDesc ports[] = {
      {&Types::texture, "Source"},
      FilterKit::ranged(&Types::vec1, "Max distance", {0, 0, 0, 0}, {1, 0, 0, 0}),
  };
  return ports;
}

std::span<const StoredField<DistanceNode>> DistanceNode::fields() { return Fields; }

ValueId DistanceNode::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  return FilterKit::append(b, Opcode::Distance, *this, result,
                           {
                               emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0}),
                               emitScalarInput(b, self, 1, maxDistance),
                           });
}

}
