/*
 * Compiles two noise kinds from one template, whose kind argument picks only the title and the
 * opcode. The field table exposes disorder at index 0. emit asks for its input under the same
 * index, so table, port and emitted input have to move together.
 */
#include "designer/disordernoisenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
template <NodeKind Id>
constexpr StoredField<DisorderNoiseNode<Id>> Fields[] = {
    {&DisorderNoiseNode<Id>::disorder, 0, "disorder"},
};
}

template <NodeKind Id>
std::string DisorderNoiseNode<Id>::title() const {
  return Id == NodeKind::WNoise ? "White noise" : "Blue noise";
}

template <NodeKind Id>
PortSpan DisorderNoiseNode<Id>::inputs() const {
  static const PortDesc ports[] = {{&Types::vec1, "Disorder"}};
  return ports;
}

template <NodeKind Id>
Variant DisorderNoiseNode<Id>::property(size_t) const {
  return StoredValueNode<DisorderNoiseNode>::property(0);
}

template <NodeKind Id>
void DisorderNoiseNode<Id>::setProperty(size_t, const Variant& v) {
  StoredValueNode<DisorderNoiseNode>::setProperty(0, v);
}

template <NodeKind Id>
std::span<const StoredField<DisorderNoiseNode<Id>>> DisorderNoiseNode<Id>::fields() {
  return Fields<Id>;
}

template <NodeKind Id>
ValueId DisorderNoiseNode<Id>::emit(Node::Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  const Opcode  op     = Id == NodeKind::WNoise ? Opcode::WNoise : Opcode::BNoise;
  return FilterKit::append(b, op, *this, result, {this->emitScalarInput(b, self, 0, disorder)});
}

// The members are defined in this file alone, so another kind has to be instantiated here as well
// or its users fail to link.
template class DisorderNoiseNode<NodeKind::WNoise>;
template class DisorderNoiseNode<NodeKind::BNoise>;

}
