/*
 * Declares a node whose values are plain members, listed once more by fields() with their port
 * indices and file keys.
 */
#pragma once

#include "app/foundation/vec.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// Anisotropic noise: streaks of the given amount, optionally turned a quarter.
class ANoiseNode : public StoredValueNode<ANoiseNode> {
  public:
    Vec2    amount   = {2, 128};
    // Emitted as a scalar: zero gives 0, any other value gives 1.
    int32_t rotate   = 0; // 0 or 1
    float   disorder = 0;

    std::string title() const override { return "Anisotropic noise"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::ANoise; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<ANoiseNode>> fields();
};

}
