#pragma once

#include "designer/materialbytecode.h"

#include <cstdint>
#include <vector>

// How a layer-stack program, run again from one instruction on after a change to one painted
// effect confined to a rectangle of its texture, can recompute only that rectangle. The change
// reaches the stored channels through the layer merges (which read the stack below them texel
// for texel) and the displacement-to-normal pass (which reads a texel's neighbours); those
// passes are drawn into the rectangle grown by `reach` and what it needs around it, every
// other pass runs whole, so that whatever the clipped passes read is complete. When the
// change or a clipped result would reach any other instruction (a node call, a filter, a
// projected read of a layer), the region cannot be bounded and the plan is not possible.
struct RegionPlan {
    bool possible = false;
    // How many texels beyond the changed ones the stored values can change.
    uint32_t reach = 0;
    // Per instruction of the program: drawn only within the region.
    std::vector<uint8_t> clipped;

    // `changed` is the identity of the painted effect (op 71's immediate); `previews` whether
    // the run presents the previews of instructions, which must then be whole.
    static RegionPlan make(const Designer::MaterialBytecode& program, uint64_t from, const void* changed,
                           bool previews);
};
