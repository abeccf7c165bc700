#pragma once

#include "app/vec.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// The generators made of a cell scale and a disorder: Perlin and simplex noise and three
// cell patterns. They differ only in their id, caption and opcode; each kind is a class of
// its own with a port table of its own.
template<uint16_t Id>
class ScaledNoiseNode : public StoredValueNode<ScaledNoiseNode<Id>> {
  public:
    Vec2  scale    = {16, 16};
    float disorder = 0;

    std::string title() const override;
    PortSpan    inputs() const override;
    uint16_t    kind() const override { return Id; }
    ValueId     emit(Node::Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<ScaledNoiseNode>> fields();
};

using PerlinNode   = ScaledNoiseNode<37>;
using SimplexNode  = ScaledNoiseNode<45>;
using Cells1Node   = ScaledNoiseNode<46>;
using Cells3Node   = ScaledNoiseNode<48>;
// Files name the crystal pattern "crystal1"; its caption says "Crystal#2".
using Crystal2Node = ScaledNoiseNode<49>;

extern template class ScaledNoiseNode<37>;
extern template class ScaledNoiseNode<45>;
extern template class ScaledNoiseNode<46>;
extern template class ScaledNoiseNode<48>;
extern template class ScaledNoiseNode<49>;

}
