/*
 * Keeps one mutex-guarded list of cycles, matched by which graphs they contain: found() adds or
 * refreshes an entry, broken() drops entries, and stands() compares recorded revisions with live
 * ones.
 */
#include "jobs/callcycles.h"

#include "app/foundation/itemstorage.h"

#include <algorithm>

bool CallCycles::holds(const std::vector<Member>& cycle, const ItemStorage& item) {
  return std::any_of(cycle.begin(), cycle.end(), [&](const Member& m) { return m.item.lock().get() == &item; });
}

bool CallCycles::found(std::vector<Member> members) {
  std::lock_guard<std::mutex> guard(sync);
  // A cycle with a graph that has gone stands no more.
  std::erase_if(cycles, [](const std::vector<Member>& c) {
    return std::any_of(c.begin(), c.end(), [](const Member& m) { return m.item.expired(); });
  });
  const auto sameGraphs = [&](const std::vector<Member>& c) {
    // Order does not matter: A, B, C matches C, A, B, as the sizes agree and each new member is in
    // the old cycle.
    return c.size() == members.size() && std::all_of(members.begin(), members.end(), [&](const Member& m) {
             const auto item = m.item.lock();
             return item != nullptr && holds(c, *item);
           });
  };
  const auto known = std::find_if(cycles.begin(), cycles.end(), sameGraphs);
  // The entry takes the new revisions, or stands() would go on comparing with outdated ones.
  if(known != cycles.end()) {
    *known = std::move(members);
    return false;
  }
  cycles.push_back(std::move(members));
  return true;
}

void CallCycles::broken(const ItemStorage& item) {
  std::lock_guard<std::mutex> guard(sync);
  std::erase_if(cycles, [&](const std::vector<Member>& c) { return holds(c, item); });
}

bool CallCycles::stands(const ItemStorage& item, int32_t revision) const {
  std::lock_guard<std::mutex> guard(sync);
  for(const auto& c : cycles) {
    bool closes = false, unchanged = true;
    for(const Member& m : c) {
      const auto g = m.item.lock();
      // For a cycle found at A 3 and B 5, stands(A, 3) turns false once B reaches 6.
      if(g == nullptr || g->revision() != m.revision)
        unchanged = false;
      else if(g.get() == &item)
        closes = m.revision == revision;
    }
    if(closes && unchanged)
      return true;
  }
  return false;
}
