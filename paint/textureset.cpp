/*
 * Finds layers by flat index in the tree of nested folders, and reads and writes a set's record. A
 * flat index counts depth first, each folder's layer just before its children, and the layer and
 * depth lookups share one walk so that they agree on it. The record holds the size, the tile
 * sizes, then the layers, and load and save must keep to that order.
 */
#include "paint/textureset.h"

#include "paint/foldereffect.h"
#include "paint/streamfields.h"

namespace Paint {

namespace {

// The countdown is shared by reference through the recursion, so layers passed inside a folder
// count for the siblings after it. With A, a folder B holding C, then D, index 3 reaches 0 at D:
// A, B and C take one each.
const Layer* find(const std::vector<Layer>& list, uint64_t& countdown, uint32_t depth, uint32_t* depthOut) {
  for(const Layer& l : list) {
    if(countdown == 0) {
      if(depthOut != nullptr)
        *depthOut = depth;
      return &l;
    }
    --countdown;
    if(const FolderEffect* f = l.folder()) {
      if(const Layer* r = find(f->children, countdown, depth + 1, depthOut))
        return r;
    }
  }
  return nullptr;
}

}

TextureSet::TextureSet() { format = PixelFormat{0, 0, 8, 0, false}; }

Layer* TextureSet::layerAt(uint64_t flat) {
  return const_cast<Layer*>(static_cast<const TextureSet*>(this)->layerAt(flat));
}

const Layer* TextureSet::layerAt(uint64_t flat) const { return find(layers, flat, 0, nullptr); }

uint32_t TextureSet::layerDepth(uint64_t flat) const {
  uint32_t depth = 0;
  find(layers, flat, 0, &depth);
  return depth;
}

TextureSet::TileSize TextureSet::tileSize(size_t tile) const {
  if(tile < tileSizes.size() && tileSizes[tile].w != 0 && tileSizes[tile].h != 0)
    return tileSizes[tile];
  return TileSize{uint32_t(format.width), uint32_t(format.height)};
}

}

namespace Paint {

void TextureSet::load(Serialize::Reader& in, size_t tiles, const TargetUpload& upload) {
  // Records before version 5 hold no size and get 512 x 512.
  format = PixelFormat{512, 512, 8, 0, false};
  if(in.version >= 5) {
    format.width  = int32_t(in.readU32());
    format.height = int32_t(in.readU32());
  }
  if(in.version >= 15) {
    tileSizes.resize(Stream::readCount(in, 8));
    for(TileSize& t : tileSizes) {
      t.w = in.readU32();
      t.h = in.readU32();
    }
    // One entry per tile of the material, whatever the file holds: new painted masks get
    // one target per entry.
    tileSizes.resize(tiles);
  } else {
    tileSizes.assign(tiles, TileSize{});
  }
  const uint32_t count = Stream::readCount(in, 4);
  layers.clear();
  layers.reserve(count);
  for(uint32_t i = 0; i < count; ++i)
    layers.emplace_back(in, tiles, upload);
}

void TextureSet::save(Serialize::Writer& out, Tempest::Device* device) const {
  out.writeU32(uint32_t(format.width));
  out.writeU32(uint32_t(format.height));
  out.writeU32(uint32_t(tileSizes.size()));
  for(const TileSize& t : tileSizes) {
    out.writeU32(t.w);
    out.writeU32(t.h);
  }
  out.writeU32(uint32_t(layers.size()));
  for(const Layer& l : layers)
    l.save(out, device);
}

}
