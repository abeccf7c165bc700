/*
 * Moves cached graph outputs between a shared, mutex-guarded store and the private list of one
 * run. A lookup takes a matching entry out of the store, or makes an empty one, and the run then
 * uses it without locking. Commit moves the entries back, provided the store still serves the same
 * item. Until then, invalidating or clearing the store does not reach entries a run has taken.
 */
#include "compiler/resultcache.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"

namespace {

std::atomic<ResultCache*> registered{nullptr};

// Whether the weak reference names exactly that storage (an expired one names nothing).
bool refersTo(const std::weak_ptr<ItemStorage>& ref, const ItemStorage* storage) {
  const auto alive = ref.lock();
  return alive.get() == storage;
}

// Two references to the same item, where never having served one counts as empty.
bool sameItem(const std::weak_ptr<ItemStorage>& a, bool hasA, const std::weak_ptr<ItemStorage>& b, bool hasB) {
  if(!hasA || !hasB)
    return hasA == hasB;
  // owner_before compares the control blocks, so an item released meanwhile still equals itself.
  return !a.owner_before(b) && !b.owner_before(a);
}

}

// The stamp takes no part, so an entry from an older revision still matches and the caller can
// tell by its stamp.
bool ResultCache::Entry::matches(const std::shared_ptr<ItemStorage>& key, uint64_t keySet, uint64_t keyTile,
                                 const GpuValue* values, size_t count) const {
  if(!refersTo(graph, key.get()) || set != keySet || tile != keyTile || inputs.size() != count)
    return false;
  for(size_t i = 0; i < count; ++i) {
    const Vec4* stored = inputs[i].getVec4();
    if(values[i].tag() != GpuValue::Constant || stored == nullptr)
      return false;
    const auto& c = values[i].constantValue();
    // Written as a negated equality so that a NaN component never matches.
    if(!(stored->x == c[0] && stored->y == c[1] && stored->z == c[2] && stored->w == c[3]))
      return false;
  }
  return true;
}

ResultCache::RunScope::~RunScope() = default;

ResultCache* ResultCache::RunScope::target() const { return cache != nullptr ? cache : ResultCache::instance(); }

ResultCache::Entry* ResultCache::RunScope::lookup(const std::shared_ptr<ItemStorage>& graph,
                                                  const std::shared_ptr<ItemStorage>& runItem, uint64_t set,
                                                  uint64_t tile, const GpuValue* inputs, size_t count) {
  if(serving && item.lock() != runItem)
    return nullptr;
  // Checked before the scope binds to the item, so a rejected call leaves an empty scope free to
  // serve another one.
  for(size_t i = 0; i < count; ++i)
    if(inputs[i].tag() != GpuValue::Constant)
      return nullptr;
  item    = runItem;
  serving = true;

  // An entry taken from the cache earlier in the run is found here, so repeated calls share it.
  for(Entry& e : entries)
    if(e.matches(graph, set, tile, inputs, count))
      return &e;

  if(ResultCache* c = target()) {
    std::lock_guard lock(c->mutex);
    if(c->hasCurrent && sameItem(item, serving, c->current, c->hasCurrent)) {
      for(size_t i = 0; i < c->entries.size(); ++i) {
        if(!c->entries[i].matches(graph, set, tile, inputs, count))
          continue;
        entries.push_back(std::move(c->entries[i]));
        // The last entry fills the gap; the test avoids moving an entry onto itself.
        if(i + 1 != c->entries.size())
          c->entries[i] = std::move(c->entries.back());
        c->entries.pop_back();
        // The list keeps its elements in place, so this pointer survives later lookups.
        return &entries.back();
      }
    }
  }

  // The stamp stays -1, which tells the caller that the outputs are still to be computed.
  Entry& fresh = entries.emplace_back();
  fresh.graph  = graph;
  fresh.set    = set;
  fresh.tile   = tile;
  fresh.inputs.reserve(count);
  for(size_t i = 0; i < count; ++i) {
    const auto& c = inputs[i].constantValue();
    fresh.inputs.emplace_back(Vec4{c[0], c[1], c[2], c[3]});
  }
  return &fresh;
}

void ResultCache::RunScope::commit() {
  if(ResultCache* c = target()) {
    std::lock_guard lock(c->mutex);
    if(sameItem(item, serving, c->current, c->hasCurrent))
      for(Entry& e : entries)
        if(!e.graph.expired())
          c->entries.push_back(std::move(e));
    // The dropped entries return their targets to the pool while the cache's mutex is held, the
    // order the pool expects.
    entries.clear();
  }
  // Also covers the case where no cache exists and the entries are simply dropped.
  entries.clear();
  item.reset();
  serving = false;
}

ResultCache::ResultCache() { registered.store(this); }

ResultCache::~ResultCache() {
  ResultCache* self = this;
  // Clears the registration only if it still names this cache; one constructed later stays
  // registered.
  registered.compare_exchange_strong(self, nullptr);
  std::lock_guard lock(mutex);
  entries.clear();
}

ResultCache* ResultCache::instance() { return registered.load(); }

void ResultCache::invalidateItem(const ItemStorage& graph) {
  std::lock_guard lock(mutex);
  for(size_t i = 0; i < entries.size();) {
    if(!refersTo(entries[i].graph, &graph)) {
      ++i;
      continue;
    }
    // The last entry takes its place and is looked at next.
    if(i + 1 != entries.size())
      entries[i] = std::move(entries.back());
    entries.pop_back();
  }
}

void ResultCache::setCurrentItem(const ProjectItem& item) {
  std::lock_guard                  lock(mutex);
  const std::weak_ptr<ItemStorage> next = item.storage();
  // Before the first call hasCurrent is false, so the first item is taken as a change.
  if(sameItem(current, hasCurrent, next, true))
    return;
  current    = next;
  hasCurrent = true;
  entries.clear();
}

void ResultCache::clear() {
  std::lock_guard lock(mutex);
  entries.clear();
}

size_t ResultCache::size() const {
  std::lock_guard lock(mutex);
  return entries.size();
}
