#pragma once

#include "app/foundation/texturechannel.h"
#include "designer/materialbytecodebuilder.h"
#include "gpu/layerblend.h"
#include "paint/uvtransform.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Paint {

class Layer;
class TextureSet;

// Emits the program that composes a texture set's layer stack into its seven material
// channels. Effects add their part through Effect::compose; masks are folded into `mask`,
// and the channels a layer produces are blended into `current` by one merge instruction.
class LayerStackBuilder : public Designer::MaterialBytecode::Builder {
  public:
    using Value    = Designer::MaterialBytecode::Value;
    using Channels = std::array<Value, TextureChannel::Count>;

    // Builder statuses, as every producer of material programs answers them.
    enum Status : int32_t { Done = 0, Failed = 1, NotReady = 2 };

    explicit LayerStackBuilder(Designer::MaterialBytecode& bytecode);

    // The whole program, finalized whatever the status; on a non-zero status it is incomplete
    // and callers discard it (2: a node effect's graph is not compiled yet, try later).
    static Designer::MaterialBytecode forLayerStack(const TextureSet& set, int32_t& status);
    // The same, with the instruction at which each top-level layer's part starts: entry i for
    // layer i (0 the top), the parts running from the bottom layer up. What comes before a
    // layer's start depends only on the layers below it. With `stacks`, entry i also receives
    // the registers holding the stack's channels at layer i's start (none for a channel that
    // no layer below writes).
    static Designer::MaterialBytecode forLayerStack(const TextureSet& set, int32_t& status,
                                                    std::vector<uint64_t>& layerStarts,
                                                    std::vector<Channels>* stacks = nullptr);

    int32_t                folderDepth = 0;       // folders with a stack of their own being composed
    Value                  folderMask;            // of the innermost folder being composed
    Value                  mask;                  // of the layer being composed
    Channels               current     = {};      // the stack composed so far
    Channels               layerOut    = {};      // what the effect or mask being composed produced
    int64_t                lastCall    = -1;      // the call of the layer's latest node effect
    std::vector<uint64_t>* layerStarts = nullptr; // filled by emitLayers when set
    std::vector<Channels>* layerStacks = nullptr; // likewise

    void clearLayerOut() { layerOut = {}; }
};

// The visible top-level layers from the bottom up, then the seven stores.
int32_t emitLayers(const TextureSet& set, LayerStackBuilder& builder);
// One layer: its masks, then its effects. Hidden layers emit nothing.
int32_t composeLayer(const Layer& layer, LayerStackBuilder& builder);
// Folds the mask effect's output (layerOut[0]) into the layer's mask.
void composeBlend(const Layer& layer, LayerStackBuilder& builder, LayerBlend mode, float opacity, bool first);
// Blends layerOut into current with the layer's per-channel modes and opacities;
// MergeLayerProjected lays the layer through `transform`, MergeLayerPainted merges directly.
void emitLayerMerge(const Layer& layer, LayerStackBuilder& builder, Designer::Opcode op, const UvTransform& transform);

}
