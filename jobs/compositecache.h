#pragma once

#include "compiler/runcheckpoint.h"
#include "compiler/stackaboveplan.h"
#include "gpu/channelset.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

class ItemStorage;
namespace Designer {
class MaterialBytecode;
}
struct PixelFormat;

// What a composition keeps around the layer being edited, per texture set and UV tile of the
// paint mesh being edited and per edited top-level layer, for the few layers edited last:
// - below it, the composite of the layers under it: the executor's registers before that
//   layer's first instruction, with a fingerprint of everything they were computed from (the
//   instructions before it, the document's revision, the revisions of the images and graphs the
//   program uses, the tile's size and format). Any change below the layer changes the
//   fingerprint, so a stroke recomposes only the edited layer and those above it;
// - above it, what the layers over it make of the stack (StackAbovePlan): the result of those
//   layers over black and over white, with a fingerprint of their instructions and inputs, so
//   that a stroke recomposes only the edited layer when the blends above allow it.
// Entries of the same item only (another item empties the cache); used by one thread.
class CompositeCache {
  public:
    // Layers per texture set and tile whose entries are kept: two layers edited in turn keep
    // theirs.
    static constexpr size_t LayersKept = 2;
    // What the entries may hold in all, beyond the newest composite below of each set and tile
    // (which is always kept).
    static constexpr uint64_t ByteBudget = uint64_t(256) << 20;

    struct Entry {
        size_t        set   = 0;
        size_t        tile  = 0;
        size_t        layer = 0; // the top-level layer the composite lies below
        uint64_t      key   = 0;
        RunCheckpoint state;
        uint64_t      lastUse = 0; // set by the cache
    };

    struct Above {
        size_t         set   = 0;
        size_t         tile  = 0;
        size_t         layer = 0; // the top-level layer the layers above lie over
        uint64_t       key   = 0;
        StackAbovePlan plan;
        // Per channel: a Blended one's results over black and over white; a Fixed one's result
        // in overBlack. A first run under the layers only marks them (no results): the runs
        // that make the results come with the second.
        bool           hasResults = false;
        ChannelTargets overBlack, overWhite;
        uint64_t       lastUse = 0; // set by the cache
    };

    // The newest entry of (set, tile) for the item, or null. Another item than the one held
    // empties the cache.
    Entry* find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile);
    // The entry of (set, tile) below `layer`, or null; it becomes the newest.
    Entry* find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile, size_t layer);
    // Replaces the entry of (set, tile) below the same layer; the oldest beyond LayersKept, or
    // beyond the byte budget, make room.
    Entry& store(const std::shared_ptr<ItemStorage>& item, Entry&& entry);

    // The same for what lies above a layer; storeAbove keeps nothing (null) for an entry that
    // alone holds more than the byte budget.
    Above* findAbove(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile, size_t layer);
    Above* storeAbove(const std::shared_ptr<ItemStorage>& item, Above&& above);

    void   clear();
    size_t size() const { return entries.size(); }
    size_t aboveCount() const { return aboves.size(); }
    // The bytes of the GPU images the entries hold.
    uint64_t bytes() const;

    // The fingerprint of the program's instructions before `pc` and of their inputs.
    static uint64_t fingerprint(const Designer::MaterialBytecode& program, uint64_t pc, const ItemStorage& item,
                                const PixelFormat& format, uint32_t w, uint32_t h);
    // The fingerprint of the instructions from `pc` on, of the constants they can read, of the
    // stack registers there and of the inputs.
    static uint64_t fingerprintAbove(const Designer::MaterialBytecode& program, uint64_t pc, const StackAbovePlan& plan,
                                     const ItemStorage& item, const PixelFormat& format, uint32_t w, uint32_t h);

  private:
    void turnTo(const std::shared_ptr<ItemStorage>& item);
    // Drops the oldest entries beyond LayersKept per set and tile, then beyond the byte budget.
    void trim();

    std::weak_ptr<ItemStorage> current;
    bool                       hasCurrent = false;
    // Newest first.
    std::list<Entry> entries;
    std::list<Above> aboves;
    uint64_t         clock = 0;
};
