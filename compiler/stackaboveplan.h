#pragma once

#include "app/foundation/texturechannel.h"
#include "designer/materialbytecode.h"

#include <array>
#include <cstdint>
#include <vector>

// What the layers above one point of a layer-stack program do to the stack's channels there,
// when it can be kept apart from the value below: each stored channel is either the stack value
// as it stands (Unchanged), independent of it (Fixed), or that value laid under the layers
// above (Blended). A Blended channel reaches its store only through merges whose mode acts on
// the value below in a way two runs of the same layers can capture, one over black and one
// over white (shaders/stack_above_pipe): normal blends, and multiply and screen over a stack
// value that is opaque. Any other instruction reading it (a mask, a node call, a filter, the
// normal of a displacement, another mode) makes the plan impossible.
struct StackAbovePlan {
    enum Kind : uint8_t { Unchanged, Fixed, Blended };

    bool possible = false;
    // The stack's registers at `from` (none for a channel not written below it).
    std::array<Designer::ValueId, TextureChannel::Count> stack = {};
    std::array<Kind, TextureChannel::Count>              kind  = {};
    // Per instruction: a merge record whose value below depends on the stack at `from`; the
    // runs over black and white keep its result unrounded.
    std::vector<uint8_t> widened;

    static StackAbovePlan make(const Designer::MaterialBytecode& program, uint64_t from,
                               const std::array<Designer::ValueId, TextureChannel::Count>& stack);
};
