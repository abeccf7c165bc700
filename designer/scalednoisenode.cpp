/*
 * Implements a family of generators as one template over the node kind. Caption and opcode come
 * from a single compile-time lookup, while fields, ports and operands are written once for the
 * whole family. The explicit instantiations at the end produce the classes that the header
 * declares extern, so a new kind needs a case in the lookup and a line in both lists.
 */
#include "designer/scalednoisenode.h"

#include "designer/filterkit.h"
#include "designer/materialbytecodebuilder.h"

namespace Designer {

namespace {

struct Generator {
    const char* title;
    Opcode      op;
};

constexpr Generator generator(NodeKind id) {
  switch(id) {
  case NodeKind::Perlin:
    return {"Perlin noise", Opcode::Perlin};
  case NodeKind::Simplex:
    return {"Simplex noise", Opcode::Simplex};
  case NodeKind::Cells1:
    return {"Cells#1", Opcode::Cells1};
  case NodeKind::Cells3:
    return {"Cells#3", Opcode::Cells3};
  // Crystal2 has no case of its own and lands here; so would a new kind whose case was forgotten,
  // without a compile error.
  default:
    return {"Crystal#2", Opcode::Crystal};
  }
}

template <NodeKind Id>
constexpr StoredField<ScaledNoiseNode<Id>> Fields[] = {
    {&ScaledNoiseNode<Id>::scale, 0, "scale"},
    {&ScaledNoiseNode<Id>::disorder, 1, "disorder"},
};

}

template <NodeKind Id>
std::string ScaledNoiseNode<Id>::title() const {
  return generator(Id).title;
}

template <NodeKind Id>
PortSpan ScaledNoiseNode<Id>::inputs() const {
  // Stepped in whole numbers by the editors; every kind's table has a type of its own.
  static const Type     steppedVec2(TypeDimension::Vec2, ScalarKind::Stepped);
  // A static inside a template member exists once per instantiation, hence one table for each
  // kind.
  static const PortDesc ports[] = {
      FilterKit::ranged(&steppedVec2, "Scale", {0, 0, 0, 0}, {64, 64, 0, 0}),
      {&Types::vec1, "Disorder"},
  };
  return ports;
}

template <NodeKind Id>
std::span<const StoredField<ScaledNoiseNode<Id>>> ScaledNoiseNode<Id>::fields() {
  return Fields<Id>;
}

template <NodeKind Id>
ValueId ScaledNoiseNode<Id>::emit(Node::Builder& b, CompiledNode& self) const {
  const ValueId result = b.newRegister(ValueClass::Texture);
  // The base class depends on Id, so its emit helpers are found only through this->.
  return FilterKit::append(b, generator(Id).op, *this, result,
                           {
                               this->emitVec2Input(b, self, 0, scale),
                               this->emitScalarInput(b, self, 1, disorder),
                           });
}

template class ScaledNoiseNode<NodeKind::Perlin>;
template class ScaledNoiseNode<NodeKind::Simplex>;
template class ScaledNoiseNode<NodeKind::Cells1>;
template class ScaledNoiseNode<NodeKind::Cells3>;
template class ScaledNoiseNode<NodeKind::Crystal2>;

}
