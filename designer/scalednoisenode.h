#pragma once

#include "app/foundation/vec.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// The generators made of a cell scale and a disorder: Perlin and simplex noise and three
// cell patterns. They differ only in their id, caption and opcode; each kind is a class of
// its own with a port table of its own.
template <NodeKind Id>
class ScaledNoiseNode : public StoredValueNode<ScaledNoiseNode<Id>> {
  public:
    Vec2  scale    = {16, 16};
    float disorder = 0;

    std::string title() const override;
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return Id; }
    ValueId     emit(Node::Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<ScaledNoiseNode>> fields();
};

using PerlinNode  = ScaledNoiseNode<NodeKind::Perlin>;
using SimplexNode = ScaledNoiseNode<NodeKind::Simplex>;
using Cells1Node  = ScaledNoiseNode<NodeKind::Cells1>;
using Cells3Node  = ScaledNoiseNode<NodeKind::Cells3>;
// Files name the crystal pattern "crystal1"; its caption says "Crystal#2".
using Crystal2Node = ScaledNoiseNode<NodeKind::Crystal2>;

extern template class ScaledNoiseNode<NodeKind::Perlin>;
extern template class ScaledNoiseNode<NodeKind::Simplex>;
extern template class ScaledNoiseNode<NodeKind::Cells1>;
extern template class ScaledNoiseNode<NodeKind::Cells3>;
extern template class ScaledNoiseNode<NodeKind::Crystal2>;

}
