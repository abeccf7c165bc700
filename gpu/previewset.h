#pragma once

#include "gpu/channelset.h"
#include "gpu/rendertarget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class GpuExec;

// Small previews of nodes, layers or effects packed into 1024 x 1024 RGBA8 atlases of 8 x 8
// cells of 128 x 128, keyed by the identity of the object each shows (keyOf), plus one
// full-size copy of the run's output. Filled by one thread during a run, read only afterwards.
class PreviewSet {
  public:
    static constexpr uint32_t AtlasSize     = 1024;
    static constexpr uint32_t CellsPerRow   = 8;
    static constexpr uint32_t CellsPerAtlas = CellsPerRow * CellsPerRow;
    static constexpr uint32_t CellSize      = AtlasSize / CellsPerRow;

    struct Cell {
        int32_t             x      = 0;
        int32_t             y      = 0;
        int32_t             width  = 0;
        int32_t             height = 0;
        const RenderTarget* atlas  = nullptr;
    };

    // The key of the preview of an object (a node, a layer, an effect): its address, and for
    // output i > 0 of a node with several outputs its address + i. Nodes are aligned and far
    // larger than their number of outputs, so the keys of two objects never meet.
    static uint64_t keyOf(const void* object, uint8_t output = 0) {
      return uint64_t(reinterpret_cast<uintptr_t>(object)) + output;
    }

    PreviewSet() = default;
    // Atlases enough for `count` previews, made on the device (none for 0).
    PreviewSet(Tempest::Device& device, size_t count);

    PreviewSet(PreviewSet&&) noexcept            = default;
    PreviewSet& operator=(PreviewSet&&) noexcept = default;

    // Draws the texture into the next cell under the key; an atlas is cleared when its first
    // cell is drawn. Presenting more previews than the atlases hold adds atlases.
    void add(GpuExec& exec, uint64_t key, const Tempest::Texture2d& texture);
    // A set with copies of this one's atlases and its keys, to which later previews are added
    // as to this one; the output is not copied.
    PreviewSet copy(GpuExec& exec) const;
    // Keeps a copy of the texture, output `output` of the object, as the output under the
    // object's key. An object with several outputs shows its lowest-numbered one: a higher
    // output of the object already stored keeps the copy.
    void setOutput(GpuExec& exec, uint64_t key, const Tempest::Texture2d& texture, uint8_t output = 0);

    // The first cell with that key, or zeros and no atlas.
    Cell find(uint64_t key) const;
    bool contains(uint64_t key) const;
    Cell findWithFlag(uint64_t key, uint8_t flag) const { return find(key ^ flag ^ 1u); }
    // The output when it was stored under that key.
    const ChannelSet* output(uint64_t key) const;

    size_t                    size() const { return keys.size(); }
    std::span<const uint64_t> keyList() const { return keys; }
    size_t                    atlasCount() const { return atlases.size(); }
    const RenderTarget&       atlas(size_t i) const { return atlases.at(i); }

    // The place of cell i, whether or not it was drawn.
    static Cell cellRect(size_t i);

  private:
    std::vector<RenderTarget> atlases;
    std::vector<uint64_t>     keys;
    ChannelSet                outputSet{0, PixelFormat{0, 0, 0, 0, false}};
    uint64_t                  outputKey  = 0;
    uint8_t                   outputSlot = 0;
    bool                      hasOutput  = false;
};
