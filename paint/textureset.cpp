#include "paint/textureset.h"

#include "paint/foldereffect.h"

namespace Paint {

namespace {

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

TextureSet::TextureSet() {
  format = PixelFormat{0, 0, 8, 0, false};
}

Layer* TextureSet::layerAt(uint64_t flat) {
  return const_cast<Layer*>(static_cast<const TextureSet*>(this)->layerAt(flat));
}

const Layer* TextureSet::layerAt(uint64_t flat) const {
  return find(layers, flat, 0, nullptr);
}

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
