#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ItemStorage;

// The cycles of calls between graph files that compiles have found. A cycle is reported once
// while it stands, however many compiles of its graphs find it, and a graph of a cycle whose
// graphs are all still at the revisions it was found at need not be compiled again to fail.
// Any thread.
class CallCycles {
  public:
    struct Member {
        std::weak_ptr<ItemStorage> item;
        int32_t                    revision = 0;
    };

    // A compile found the cycle through these graphs. True when no cycle of the same graphs
    // stands already, that is when the cycle is to be reported.
    bool found(std::vector<Member> members);
    // A compile found no cycle through the graph: the cycles it closed stand no more.
    void broken(const ItemStorage& item);
    // Whether the graph at this revision closes a cycle whose every graph is unchanged since.
    bool stands(const ItemStorage& item, int32_t revision) const;

  private:
    static bool holds(const std::vector<Member>& cycle, const ItemStorage& item);

    mutable std::mutex               sync;
    std::vector<std::vector<Member>> cycles;
};
