#include "designer/polarremapnode.h"

#include "app/jsonnode.h"
#include "designer/filterkit.h"
#include "designer/itemjson.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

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
PortSpan PolarRemapNode<Id>::outputs() const {
  return FilterKit::textureOutput();
}

template<uint16_t Id>
Variant PolarRemapNode<Id>::property(size_t) const {
  return Variant(source);
}

template<uint16_t Id>
void PolarRemapNode<Id>::setProperty(size_t, const Variant& v) {
  v.tryGetItem(source);
}

template<uint16_t Id>
void PolarRemapNode<Id>::save(JsonWriter& writer) const {
  Node::save(writer);
  writeItem(writer, "src", source);
}

template<uint16_t Id>
void PolarRemapNode<Id>::load(const JsonNode& node) {
  Node::load(node);
  source = readItem(node["src"]);
}

template<uint16_t Id>
ValueId PolarRemapNode<Id>::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, Id == 77 ? 61 : 62, *this, result,
                           {emitTextureInput(b, self, 0, source, Vec4{0, 0, 0, 0})});
}

template class PolarRemapNode<77>;
template class PolarRemapNode<78>;

}
