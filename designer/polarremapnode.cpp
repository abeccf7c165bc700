#include "designer/polarremapnode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {
template<uint16_t Id>
constexpr StoredField<PolarRemapNode<Id>> Fields[] = {
  {&PolarRemapNode<Id>::source, 0, "src"},
};
}

template<uint16_t Id>
std::string PolarRemapNode<Id>::title() const {
  return Id == 77 ? "Cartesian to polar" : "Polar to casterian";
}

template<uint16_t Id>
PortSpan PolarRemapNode<Id>::inputs() const {
  static const PortDesc ports[] = {{&Types::texture, "Source"}};
  return ports;
}

template<uint16_t Id>
Variant PolarRemapNode<Id>::property(size_t) const {
  return StoredValueNode<PolarRemapNode>::property(0);
}

template<uint16_t Id>
void PolarRemapNode<Id>::setProperty(size_t, const Variant& v) {
  StoredValueNode<PolarRemapNode>::setProperty(0, v);
}

template<uint16_t Id>
std::span<const StoredField<PolarRemapNode<Id>>> PolarRemapNode<Id>::fields() {
  return Fields<Id>;
}

template<uint16_t Id>
ValueId PolarRemapNode<Id>::emit(Node::Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, Id == 77 ? 61 : 62, *this, result,
                           {this->emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0})});
}

template class PolarRemapNode<77>;
template class PolarRemapNode<78>;

}
