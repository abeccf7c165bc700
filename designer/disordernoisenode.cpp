#include "designer/disordernoisenode.h"

#include "app/jsonnode.h"
#include "app/jsonwriter.h"
#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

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
PortSpan DisorderNoiseNode<Id>::outputs() const {
  return FilterKit::textureOutput();
}

template<uint16_t Id>
Variant DisorderNoiseNode<Id>::property(size_t) const {
  return Variant(disorder);
}

template<uint16_t Id>
void DisorderNoiseNode<Id>::setProperty(size_t, const Variant& v) {
  v.tryGetFloat(disorder);
}

template<uint16_t Id>
void DisorderNoiseNode<Id>::save(JsonWriter& writer) const {
  Node::save(writer);
  writer.writeFloat("disorder", disorder);
}

template<uint16_t Id>
void DisorderNoiseNode<Id>::load(const JsonNode& node) {
  Node::load(node);
  disorder = node["disorder"].toFloat();
}

template<uint16_t Id>
ValueId DisorderNoiseNode<Id>::emit(Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, Id == 38 ? 35 : 36, *this, result, {emitScalarInput(b, self, 0, disorder)});
}

template class DisorderNoiseNode<38>;
template class DisorderNoiseNode<39>;

}
