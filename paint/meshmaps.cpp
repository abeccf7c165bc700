/*
 * Holds a growing table of baked maps and a separate list of coverage images. Maps are drawn into
 * slots that at() creates, looked up through find(), and handed from table to table by sharing
 * pointers. The table itself takes no lock; only the coverage list does.
 */
#include "paint/meshmaps.h"

#include <stdexcept>

namespace Paint {

RenderTarget& MeshMaps::at(size_t set, size_t tile, uint8_t kind) {
  if(kind >= KindCount)
    throw std::out_of_range("mesh map kind");
  // The kind is checked first, so a bad one leaves the table ungrown. On an empty table, at(2, 3,
  // k) makes three sets, with four tiles in set 2 and none in the others.
  reserveTiles(set + 1, set, tile + 1);
  Slot& slot = sets[set][tile][kind];
  if(slot == nullptr)
    slot = std::make_shared<RenderTarget>();
  return *slot;
}

const RenderTarget* MeshMaps::find(size_t set, size_t tile, uint8_t kind) const {
  if(set >= sets.size() || tile >= sets[set].size() || kind >= KindCount)
    return nullptr;
  const Slot& slot = sets[set][tile][kind];
  if(slot == nullptr || slot->isEmpty())
    return nullptr;
  return slot.get();
}

void MeshMaps::mergeSet(size_t set, MeshMaps& other) {
  const size_t tiles = other.tileCount(set);
  reserveTiles(set + 1, set, tiles);
  for(size_t t = 0; t < tiles; ++t)
    for(size_t k = 0; k < KindCount; ++k) {
      const Slot& from = other.sets[set][t][k];
      // Both tables then point at one target, so drawing into it through either shows in both.
      if(from != nullptr && !from->isEmpty())
        sets[set][t][k] = from;
    }
}

void MeshMaps::reserveTiles(size_t setCount, size_t set, size_t tileCount) {
  if(sets.size() < setCount)
    sets.resize(setCount);
  if(set < sets.size() && sets[set].size() < tileCount)
    sets[set].resize(tileCount);
}

std::shared_ptr<const RenderTarget> MeshMaps::coverage(size_t set, size_t tile, Tempest::TextureFormat format,
                                                       uint32_t w, uint32_t h,
                                                       const std::function<RenderTarget()>& draw) {
  // The lock is held while `draw` runs, so two threads asking for the same coverage draw it once.
  // `draw` must therefore not ask this table for coverage itself.
  std::lock_guard lock(covered.mutex);
  for(const auto& e : covered.entries)
    if(e.set == set && e.tile == tile && e.format == format && e.w == w && e.h == h)
      return e.target;
  auto made = std::make_shared<const RenderTarget>(draw());
  covered.entries.push_back({set, tile, format, w, h, made});
  return made;
}

size_t MeshMaps::coverageCount() const {
  std::lock_guard lock(covered.mutex);
  return covered.entries.size();
}

Tempest::TextureFormat meshMapFormat(uint8_t kind) {
  switch(kind) {
  case MeshMaps::Position:
  case MeshMaps::Normal:
    return Tempest::TextureFormat::RGBA16;
  case MeshMaps::Curvature:
  case MeshMaps::Thickness:
  case MeshMaps::Ambient:
    return Tempest::TextureFormat::R16;
  case MeshMaps::Id:
    return Tempest::TextureFormat::RGBA8;
  default:
    return Tempest::TextureFormat::Undefined;
  }
}

}
