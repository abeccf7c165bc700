#pragma once

#include <cstdint>

namespace Paint {

// Names one effect of a document: texture set, flat layer index, position in the layer's
// effect list (mask 0) or mask list (mask 1). A layer as such is (set, flat, 0, 0).
struct EffectAddress {
    static constexpr uint64_t None = ~uint64_t(0);

    uint64_t set    = None;
    uint64_t layer  = None;
    uint64_t effect = None;
    uint8_t  mask   = 0;

    static EffectAddress none() { return EffectAddress{}; }
    bool                 isNone() const { return *this == none(); }
    friend bool          operator==(const EffectAddress&, const EffectAddress&) = default;
};

}
