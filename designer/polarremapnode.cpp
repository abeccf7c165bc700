/*
 * Implements both resampling directions as one template, with the direction fixed at compile time
 * by the node kind. Only caption and opcode depend on it; port, stored field and operand are
 * shared. The instantiations at the end supply the code that the header declares extern.
 */
#include "designer/polarremapnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
template <NodeKind Id>
constexpr StoredField<PolarRemapNode<Id>> Fields[] = {
    {&PolarRemapNode<Id>::source, 0, "src"},
};
}

template <NodeKind Id>
std::string PolarRemapNode<Id>::title() const {
  return Id == NodeKind::Cartesian2Polar ? "Cartesian to polar" : "Polar to casterian";
}

template <NodeKind Id>
PortSpan PolarRemapNode<Id>::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Source"}};
  return ports;
}

template <NodeKind Id>
Variant PolarRemapNode<Id>::property(size_t) const {
  // Index 0 is passed on whatever was asked, since the table has a single row.
  return StoredValueNode<PolarRemapNode>::property(0);
}

template <NodeKind Id>
void PolarRemapNode<Id>::setProperty(size_t, const Variant& v) {
  StoredValueNode<PolarRemapNode>::setProperty(0, v);
}

template <NodeKind Id>
std::span<const StoredField<PolarRemapNode<Id>>> PolarRemapNode<Id>::fields() {
  return Fields<Id>;
}

template <NodeKind Id>
ValueId PolarRemapNode<Id>::emit(Node::Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // A kind other than Cartesian2Polar takes the second opcode, so a third kind needs a case here
  // and in title.
  const Opcode  op     = Id == NodeKind::Cartesian2Polar ? Opcode::CartesianToPolar : Opcode::PolarToCartesian;
  return FilterKit::append(b, op, *this, result, {this->emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0})});
}

template class PolarRemapNode<NodeKind::Cartesian2Polar>;
template class PolarRemapNode<NodeKind::Polar2Cartesian>;

}
