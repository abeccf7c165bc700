#include "designer/disordernoisenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
template<uint16_t Id>
constexpr StoredField<DisorderNoiseNode<Id>> Fields[] = {
  {&DisorderNoiseNode<Id>::disorder, 0, "disorder"},
};
}

template<uint16_t Id>
std::string DisorderNoiseNode<Id>::title() const {
  return Id == 38 ? "White noise" : "Blue noise";
}

template<uint16_t Id>
PortSpan DisorderNoiseNode<Id>::inputs() const {
  static const PortDesc ports[] = {{&Types::vec1, "Disorder"}};
  return ports;
}

template<uint16_t Id>
Variant DisorderNoiseNode<Id>::property(size_t) const {
  return StoredValueNode<DisorderNoiseNode>::property(0);
}

template<uint16_t Id>
void DisorderNoiseNode<Id>::setProperty(size_t, const Variant& v) {
  StoredValueNode<DisorderNoiseNode>::setProperty(0, v);
}

template<uint16_t Id>
std::span<const StoredField<DisorderNoiseNode<Id>>> DisorderNoiseNode<Id>::fields() {
  return Fields<Id>;
}

template<uint16_t Id>
ValueId DisorderNoiseNode<Id>::emit(Node::Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, Id == 38 ? 35 : 36, *this, result, {this->emitScalarInput(b, self, 0, disorder)});
}

template class DisorderNoiseNode<38>;
template class DisorderNoiseNode<39>;

}
