#pragma once

#include "gpu/rendertarget.h"
#include "platform/gfx/textureformat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Paint {

// The baked maps of a paint mesh: per texture set, per UV tile of it, one slot per map kind.
// Maps are shared between tables: merging another table's set in takes its maps without
// copying a texel. The table only ever grows.
class MeshMaps {
  public:
    // Map kinds, shared with the mesh-map nodes and the bake passes.
    enum Kind : uint8_t {
      Position  = 0,
      Normal    = 1,
      Curvature = 2,
      Thickness = 3,
      Id        = 4,
      Ambient   = 5,
      None      = 6,
    };
    static constexpr size_t KindCount = 6;

    // The slot of (set, tile, kind), growing the table to reach it (new tiles hold no maps).
    // The kind is taken as a byte; kinds past the last map throw std::out_of_range.
    RenderTarget& at(size_t set, size_t tile, uint8_t kind);
    // The map of (set, tile, kind); null when the table has no such slot or the slot is
    // empty. Never grows the table.
    const RenderTarget* find(size_t set, size_t tile, uint8_t kind) const;
    // Takes every map of `other`'s set `set` into this table, tile by tile; this table's
    // tiles past the other's, and its slots the other leaves empty, stay as they are.
    void mergeSet(size_t set, MeshMaps& other);

    size_t setCount() const { return sets.size(); }
    size_t tileCount(size_t set) const { return set < sets.size() ? sets[set].size() : 0; }
    // Sizes the table to at least that many sets, and set `set` to at least that many tiles.
    void reserveTiles(size_t setCount, size_t set, size_t tileCount);

    // The UV coverage of (set, tile) at one size and format: the texels inside the tile's
    // islands. It depends only on the mesh, so `draw` makes it the first time it is asked for
    // and every later composition takes it from here. Any thread; the coverage has a lock of its
    // own, since compositions ask for it under the item's read lock. The texels are those of
    // `draw`'s GPU work: a caller on another thread than the one that drew them must not read
    // them before that work has been submitted.
    std::shared_ptr<const RenderTarget> coverage(size_t set, size_t tile, Tempest::TextureFormat format, uint32_t w,
                                                 uint32_t h, const std::function<RenderTarget()>& draw);
    size_t                              coverageCount() const;

  private:
    // Copies of the table start without coverage, which belongs to one mesh.
    struct Coverage {
        struct Entry {
            size_t                              set    = 0;
            size_t                              tile   = 0;
            Tempest::TextureFormat              format = Tempest::TextureFormat::Undefined;
            uint32_t                            w = 0, h = 0;
            std::shared_ptr<const RenderTarget> target;
        };
        Coverage() = default;
        Coverage(const Coverage&) {}
        Coverage&          operator=(const Coverage&) { return *this; }
        mutable std::mutex mutex;
        std::vector<Entry> entries;
    };

    using Slot = std::shared_ptr<RenderTarget>;
    using Tile = std::array<Slot, KindCount>;
    std::vector<std::vector<Tile>> sets;
    Coverage                       covered;
};

// The format a map of that kind is baked in: 16-bit RGBA for position and normal, one 16-bit
// channel for curvature, thickness and ambient occlusion, 8-bit RGBA for the ID colours;
// Undefined for kind 6 and above.
Tempest::TextureFormat meshMapFormat(uint8_t kind);

}
