#pragma once

#include "gpu/channelset.h"
#include "gpu/gpuexec.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

class ItemStorage;

// The composed channels of each texture set and UV tile of the paint mesh being painted, as
// last delivered while a stroke is drawn, with what they show: the stroke, how many drawings
// of it, and a fingerprint of the program and its inputs. The next step of the same stroke
// recomposes only the texels its drawings changed, into these targets. Between strokes they
// hold the document's own composition of the set being painted (`Document`), which the first
// step of the next stroke continues in the same way while the fingerprint still holds. Holds
// one item at a time; used by one thread.
//
// The delivery shares these targets instead of copying them. While a delivered composition
// is still held (by a result on its way or by the window), its targets are not written: the
// step writes into the spare targets, the composition delivered before, once nothing holds
// them, after bringing them up to date within the rectangle they lag behind.
class KeptCompositions {
  public:
    // The stroke of an entry that shows the document under no stroke at all.
    static constexpr uint64_t Document = ~uint64_t(0);

    struct Entry {
        size_t         set     = 0;
        size_t         tile    = 0;
        uint64_t       stroke  = 0; // 0: shows nothing that can be continued; or Document
        uint64_t       drawing = 0;
        uint64_t       key     = 0;
        ChannelTargets channels;
        // Equal to `channels` outside `spareBehind` when not empty.
        ChannelTargets spare;
        GpuExec::Rect  spareBehind;
    };

    // The entry of (set, tile) for the item, or null. Another item than the one held empties
    // the list.
    Entry* find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile);
    // The entry of (set, tile), made when missing.
    Entry& at(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile);
    void   erase(size_t set, size_t tile);
    void   clear() { entries.clear(); }
    size_t size() const { return entries.size(); }

  private:
    std::weak_ptr<ItemStorage> current;
    std::list<Entry>           entries;
};
