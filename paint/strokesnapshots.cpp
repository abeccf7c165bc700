#include "paint/strokesnapshots.h"

#include "gpu/channelset.h"
#include "gpu/rendertarget.h"

#include <algorithm>

namespace Paint {

namespace {

void releaseImages(std::vector<RenderTarget>& images) { images.clear(); }
void releaseImages(ChannelSet& images) { images.clear(); }

// How many states fit: the budget in whole states, at least one.
size_t keptStates(size_t stateBytes, size_t budget, size_t most) {
  if(stateBytes == 0)
    return most;
  return std::clamp<size_t>(budget / stateBytes, 1, most);
}

}

template <class Images>
void StrokeSnapshots<Images>::State::release() {
  held = false;
  sizes.clear();
  releaseImages(images);
}

template <class Images>
typename StrokeSnapshots<Images>::Slot StrokeSnapshots<Images>::slot(size_t n) {
  std::weak_ptr<State>& entry = slots[n];
  if(Slot live = entry.lock())
    return live;
  Slot made = std::make_shared<State>();
  entry     = made;
  return made;
}

template <class Images>
typename StrokeSnapshots<Images>::State* StrokeSnapshots<Images>::find(size_t n) const {
  const auto it = slots.find(n);
  if(it == slots.end())
    return nullptr;
  // The command owning the slot keeps it alive while the effect is being edited, so the raw
  // pointer stays valid for the call that asked.
  return it->second.lock().get();
}

template <class Images>
bool StrokeSnapshots<Images>::keeps(size_t n, size_t count, size_t stateBytes) {
  // State 0 is empty targets, which cost nothing to make again; states from `count` on are
  // the current one and those of undone strokes, redrawn by their redo.
  if(n == 0 || n >= count)
    return false;
  const size_t most   = keptStates(stateBytes, ByteBudget, RecentCount + PeriodicCount);
  const size_t recent = std::min(RecentCount, most);
  if(count - n <= recent)
    return true;
  const size_t periodic = most - recent;
  if(periodic == 0)
    return false;
  size_t period = FirstPeriod;
  while((count - 1) / period > periodic)
    period *= 2;
  return n % period == 0;
}

template <class Images>
typename StrokeSnapshots<Images>::State*
StrokeSnapshots<Images>::nearest(size_t limit, uint64_t set, const std::vector<TextureSet::TileSize>& sizes,
                                 size_t& n) const {
  for(auto it = slots.upper_bound(limit); it != slots.begin();) {
    --it;
    const Slot state = it->second.lock();
    if(state != nullptr && state->held && state->set == set && state->sizes == sizes) {
      n = it->first;
      return state.get();
    }
  }
  return nullptr;
}

template <class Images>
void StrokeSnapshots<Images>::trim(size_t count, size_t stateBytes) {
  for(auto it = slots.begin(); it != slots.end();) {
    const Slot state = it->second.lock();
    if(state == nullptr) {
      it = slots.erase(it);
      continue;
    }
    if(state->held && !keeps(it->first, count, stateBytes))
      state->release();
    ++it;
  }
}

template <class Images>
void StrokeSnapshots<Images>::releaseAll() {
  for(auto& [n, weak] : slots)
    if(const Slot state = weak.lock())
      state->release();
}

template <class Images>
size_t StrokeSnapshots<Images>::heldCount() const {
  return size_t(std::count_if(slots.begin(), slots.end(), [](const auto& entry) {
    const Slot state = entry.second.lock();
    return state != nullptr && state->held;
  }));
}

std::vector<TextureSet::TileSize> drawnSizes(const TextureSet& set) {
  std::vector<TextureSet::TileSize> sizes(set.tileSizes.size());
  for(size_t i = 0; i < sizes.size(); ++i)
    sizes[i] = set.tileSize(i);
  return sizes;
}

template class StrokeSnapshots<std::vector<RenderTarget>>;
template class StrokeSnapshots<ChannelSet>;

}
