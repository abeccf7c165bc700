#pragma once

#include "compiler/runcheckpoint.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

class ItemStorage;
namespace Designer {
class MaterialBytecode;
}
struct PixelFormat;

// The composite of the layers below the layer being edited, per texture set and UV tile of
// the paint mesh being edited: the executor's registers before that layer's first instruction,
// with a fingerprint of everything they were computed from (the instructions before it, the
// document's revision, the revisions of the images and graphs the program uses, the tile's
// size and format). Any change below the layer changes the fingerprint, so a stroke recomposes
// only the edited layer and those above it. Holds one item at a time; used by one thread.
class CompositeCache {
  public:
    struct Entry {
        size_t        set   = 0;
        size_t        tile  = 0;
        size_t        layer = 0; // the top-level layer the composite lies below
        uint64_t      key   = 0;
        RunCheckpoint state;
    };

    // The entry of (set, tile) for the item, or null. Another item than the one held empties
    // the cache.
    Entry* find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile);
    // Replaces the entry of (set, tile) of the item.
    Entry& store(const std::shared_ptr<ItemStorage>& item, Entry&& entry);
    void   clear();
    size_t size() const { return entries.size(); }

    // The fingerprint of the program's instructions before `pc` and of their inputs.
    static uint64_t fingerprint(const Designer::MaterialBytecode& program, uint64_t pc, const ItemStorage& item,
                                const PixelFormat& format, uint32_t w, uint32_t h);

  private:
    void turnTo(const std::shared_ptr<ItemStorage>& item);

    std::weak_ptr<ItemStorage> current;
    bool                       hasCurrent = false;
    std::list<Entry>           entries;
};
