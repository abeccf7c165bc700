/*
 * Packs previews into atlas textures and finds them again by key. A preview's position in the key
 * list alone decides its place: position / 64 is the atlas and position % 64 the cell, so no
 * rectangles are stored. Adding draws first and records the key afterwards, and lookups walk the
 * keys from the start. The full-size output is kept apart from the atlases, under its own key and
 * slot.
 */
#include "gpu/previewset.h"

#include "gpu/gpuexec.h"
#include "platform/core/log.h"

#include <atomic>

namespace {

// Cleared by the first duplicate key, so that the error is logged once per process.
std::atomic<bool> reportDuplicates{true};

// Rounds up: 0 previews need 0 atlases, 64 need 1 and 65 need 2.
size_t atlasesFor(size_t count) { return (count + PreviewSet::CellsPerAtlas - 1) / PreviewSet::CellsPerAtlas; }

}

PreviewSet::PreviewSet(Tempest::Device& device, size_t count) {
  atlases.reserve(atlasesFor(count));
  for(size_t i = 0; i < atlasesFor(count); ++i)
    atlases.emplace_back(device, Tempest::TextureFormat::RGBA8, AtlasSize, AtlasSize);
}

// Cells advance along x, then y: i = 74 is cell 10 of its atlas, so x = 2 * 128 = 256 and y = 1 *
// 128 = 128. The atlas pointer stays null here; find() fills it in.
PreviewSet::Cell PreviewSet::cellRect(size_t i) {
  const size_t inAtlas = i % CellsPerAtlas;
  Cell         c;
  c.x      = int32_t((inAtlas % CellsPerRow) * CellSize);
  c.y      = int32_t((inAtlas / CellsPerRow) * CellSize);
  c.width  = int32_t(CellSize);
  c.height = int32_t(CellSize);
  return c;
}

// A duplicate key is still drawn and appended, but find() keeps returning the earlier cell.
void PreviewSet::add(GpuExec& exec, uint64_t key, const Tempest::Texture2d& texture) {
  if(contains(key) && reportDuplicates.exchange(false))
    Tempest::Log::e("duplicate keys in priview set");
  const size_t n     = keys.size();
  const size_t index = n / CellsPerAtlas;
  // Nested layers and effects can present more previews than the set was made for: they get
  // atlases of their own rather than being drawn outside the last one.
  while(atlases.size() <= index)
    atlases.emplace_back(exec.context().device, Tempest::TextureFormat::RGBA8, AtlasSize, AtlasSize);
  const Cell c = cellRect(n);
  exec.blitRect(atlases[index], texture, GpuExec::Rect{c.x, c.y, c.width, c.height}, n % CellsPerAtlas == 0);
  keys.push_back(key);
}

PreviewSet PreviewSet::copy(GpuExec& exec) const {
  PreviewSet out;
  out.atlases.reserve(atlases.size());
  for(const RenderTarget& a : atlases) {
    RenderTarget& c = out.atlases.emplace_back(exec.context().device, a.format(), a.w(), a.h());
    exec.copyTexture(c, a.texture());
  }
  // A cell follows from its key's position, so keeping the order makes each key find the same
  // place in the copied atlases.
  out.keys = keys;
  return out;
}

void PreviewSet::setOutput(GpuExec& exec, uint64_t key, const Tempest::Texture2d& texture, uint8_t output) {
  // Presenting outputs 2, 0 and 1 of one object leaves output 0. An equal slot, or another key,
  // replaces the stored copy.
  if(hasOutput && key == outputKey && output > outputSlot)
    return;
  RenderTarget copy(exec.context().device, texture.format(), texture.w(), texture.h());
  exec.copyTexture(copy, texture);
  ChannelSet out(1, PixelFormat{0, 0, 0, 0, false});
  out[0].set(0, std::move(copy));
  outputSet  = std::move(out);
  outputKey  = key;
  outputSlot = output;
  hasOutput  = true;
}

PreviewSet::Cell PreviewSet::find(uint64_t key) const {
  for(size_t i = 0; i < keys.size(); ++i)
    if(keys[i] == key) {
      Cell c  = cellRect(i);
      // Points into the atlas vector, so an add() that makes the vector grow invalidates it.
      c.atlas = &atlases[i / CellsPerAtlas];
      return c;
    }
  return Cell{};
}

bool PreviewSet::contains(uint64_t key) const {
  for(uint64_t k : keys)
    if(k == key)
      return true;
  return false;
}

const ChannelSet* PreviewSet::output(uint64_t key) const {
  return hasOutput && key == outputKey ? &outputSet : nullptr;
}
