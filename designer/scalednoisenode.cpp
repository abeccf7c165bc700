#include "designer/scalednoisenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {

struct Generator {
  const char* title;
  uint8_t     op;
};

constexpr Generator generator(uint16_t id) {
  switch(id) {
    case 37: return {"Perlin noise", 33};
    case 45: return {"Simplex noise", 34};
    case 46: return {"Cells#1", 38};
    case 48: return {"Cells#3", 40};
    default: return {"Crystal#2", 41};
  }
}

template<uint16_t Id>
constexpr StoredField<ScaledNoiseNode<Id>> Fields[] = {
  {&ScaledNoiseNode<Id>::scale, 0, "scale"},
  {&ScaledNoiseNode<Id>::disorder, 1, "disorder"},
};

}

template<uint16_t Id>
std::string ScaledNoiseNode<Id>::title() const {
  return generator(Id).title;
}

template<uint16_t Id>
PortSpan ScaledNoiseNode<Id>::inputs() const {
  // Stepped in whole numbers by the editors; every kind's table has a type of its own.
  static const Type     steppedVec2(4, 1);
  static const PortDesc ports[] = {
    FilterKit::ranged(&steppedVec2, "Scale", {0, 0, 0, 0}, {64, 64, 0, 0}),
    {&Types::vec1, "Disorder"},
  };
  return ports;
}

template<uint16_t Id>
std::span<const StoredField<ScaledNoiseNode<Id>>> ScaledNoiseNode<Id>::fields() {
  return Fields<Id>;
}

template<uint16_t Id>
ValueId ScaledNoiseNode<Id>::emit(Node::Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(3);
  return FilterKit::append(b, generator(Id).op, *this, result,
                           {
                             this->emitVec2Input(b, self, 0, scale),
                             this->emitScalarInput(b, self, 1, disorder),
                           });
}

template class ScaledNoiseNode<37>;
template class ScaledNoiseNode<45>;
template class ScaledNoiseNode<46>;
template class ScaledNoiseNode<48>;
template class ScaledNoiseNode<49>;

}
