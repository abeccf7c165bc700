#pragma once

#include "gpu/channelset.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

class ItemStorage;

// The composed channels of each texture set and UV tile of the paint mesh being painted, as
// last delivered while a stroke is drawn, with what they show: the stroke, how many drawings
// of it, and a fingerprint of the program and its inputs. The next step of the same stroke
// recomposes only the texels its drawings changed, into these targets. Holds one item at a
// time; used by one thread.
class KeptCompositions {
  public:
    struct Entry {
        size_t         set     = 0;
        size_t         tile    = 0;
        uint64_t       stroke  = 0; // 0: shows nothing that can be continued
        uint64_t       drawing = 0;
        uint64_t       key     = 0;
        ChannelTargets channels;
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
