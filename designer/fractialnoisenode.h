/*
 * Declares a generator node whose five parameters are all held as floats, the two levels included.
 */
#pragma once

#include "designer/storedvaluenode.h"

namespace Designer {

// Fractal noise summed over a range of octave levels.
class FractialNoiseNode : public StoredValueNode<FractialNoiseNode> {
  public:
    float roughness = 1;
    float opacity   = 1;
    // Together with maxLevel = 16 this covers the whole range the level ports offer.
    float minLevel  = 0;
    float maxLevel  = 16;
    float disorder  = 0;

    std::string title() const override { return "Fractal noise"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::FractialNoise; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FractialNoiseNode>> fields();
};

}
