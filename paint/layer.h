#pragma once

#include "app/foundation/texturechannel.h"
#include "gpu/layerblend.h"
#include "paint/effect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Paint {

class FolderEffect;

// One row of a texture set's layer stack: effects that paint it, masks that cut it, and a
// blend mode and opacity per material channel. Moved between lists, never copied.
class Layer {
  public:
    static constexpr size_t ChannelCount = TextureChannel::Count;

    struct Channel {
        LayerBlend  blend                                      = LayerBlend::Normal;
        float       opacity                                    = 1.f;
        friend bool operator==(const Channel&, const Channel&) = default;
    };

    // "Layer <random number>", visible, every channel normal at full opacity, empty.
    Layer();
    // A layer record of the document file; `tiles` is the texture set's UV tile count.
    Layer(Serialize::Reader& in, size_t tiles, const TargetUpload& upload, uint32_t depth = 0);

    void save(Serialize::Writer& out, Tempest::Device* device) const;
    Layer(Layer&&) noexcept            = default;
    Layer& operator=(Layer&&) noexcept = default;
    ~Layer();

    // The folder effect that makes this layer a folder: its first effect, when that is one.
    FolderEffect*       folder();
    const FolderEffect* folder() const;

    void                    addEffect(std::unique_ptr<Effect> effect);
    void                    insertEffect(std::unique_ptr<Effect> effect, size_t index);
    std::unique_ptr<Effect> takeEffect(size_t index);
    // Adding or inserting a mask shows the layer's mask stack.
    void                    addMask(std::unique_ptr<Effect> effect);
    void                    insertMask(std::unique_ptr<Effect> effect, size_t index);
    std::unique_ptr<Effect> takeMask(size_t index);
    void                    swapMasks(std::vector<std::unique_ptr<Effect>>& list) { masks.swap(list); }

    std::string                          name;
    uint8_t                              hidden = 0;
    std::array<Channel, ChannelCount>    channels{};
    std::vector<std::unique_ptr<Effect>> effects;
    std::vector<std::unique_ptr<Effect>> masks;
    // Whether the layer list shows a mask stack; composition uses every mask regardless.
    uint8_t maskEnabled = 0;
};

// Flat indices number a texture set's tree in pre-order: a layer, then its children (when it
// is a folder) with their subtrees, then its next sibling. Index 0 is the top of the stack.

// The number of layers in the tree under `list`, folders and their children included.
uint64_t flatLayerCount(const std::vector<Layer>& list);

// Inserts at flat position `position`: before the layer there (1), or as the first child of
// the folder there (2). 0: the walk ended first; `layer` is left untouched.
int insertLayerRecursive(std::vector<Layer>& list, Layer&& layer, uint64_t position);
// insertLayerRecursive with the fallback for a position it does not reach: the end of the
// top-level list for position == flat count, else its start. Returns the new flat index.
uint64_t insertLayer(std::vector<Layer>& list, Layer&& layer, uint64_t position);
// Where a layer sits in the tree: the flat index of the folder layer whose children hold it
// (TopLevel for the texture set's own list) and its position among those children.
struct LayerPlace {
    static constexpr uint64_t TopLevel = ~uint64_t(0);
    uint64_t                  parent   = TopLevel;
    size_t                    index    = 0;
};

// Moves the layer at `position` (with its subtree) out into `out`; false when there is none.
// With `place`, also tells where it was.
bool removeLayerRecursive(std::vector<Layer>& list, uint64_t position, Layer& out, LayerPlace* place = nullptr);
// Puts a layer back where removeLayerRecursive found it, given the tree as it left it. False,
// with `layer` untouched, when the parent is no longer a folder or has fewer children.
bool restoreLayer(std::vector<Layer>& list, Layer&& layer, const LayerPlace& place);

// One step toward the bottom (lower) or top (raise) of the stack, into and out of folders;
// `flat` follows the layer. One lower is undone by one raise with the updated index and the
// reverse. False, with nothing changed, when there is no such layer or no place to go.
bool lowerLayer(std::vector<Layer>& list, uint64_t& flat);
bool raiseLayer(std::vector<Layer>& list, uint64_t& flat);
// Whether lowerLayer or raiseLayer would move the layer, without moving it.
bool canLowerLayer(const std::vector<Layer>& list, uint64_t flat);
bool canRaiseLayer(const std::vector<Layer>& list, uint64_t flat);

}
