/*
 * Keeps one item's entries in a linear list, where lookup also switches items and insertion relies
 * on that lookup.
 */
#include "jobs/keptcompositions.h"

KeptCompositions::Entry* KeptCompositions::find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile) {
  // Compares ownership, not addresses, so a new item at a reused address cannot match; a null item
  // counts as expired.
  if(current.owner_before(item) || std::weak_ptr<ItemStorage>(item).owner_before(current) || current.expired()) {
    entries.clear();
    current = item;
    return nullptr;
  }
  for(Entry& e : entries)
    if(e.set == set && e.tile == tile)
      return &e;
  return nullptr;
}

KeptCompositions::Entry& KeptCompositions::at(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile) {
  if(Entry* e = find(item, set, tile))
    return *e;
  // The find above has already made `item` current.
  Entry& e = entries.emplace_back();
  e.set    = set;
  e.tile   = tile;
  return e;
}

void KeptCompositions::erase(size_t set, size_t tile) {
  // Acts on whichever item is current; references to other entries stay valid.
  entries.remove_if([&](const Entry& e) { return e.set == set && e.tile == tile; });
}
