// Resizing a texture set: the painted effects are redrawn from their strokes at the new size.

#include "paint/brushexec.h"
#include "paint/foldereffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"

#include <algorithm>

namespace Paint {

namespace {

void replayLayer(BrushExec& exec, const PaintMesh& doc, uint64_t set, Layer& layer);

void replayEffect(BrushExec& exec, const PaintMesh& doc, uint64_t set, Effect& effect) {
  if(auto* folder = dynamic_cast<FolderEffect*>(&effect)) {
    for(Layer& child : folder->children)
      replayLayer(exec, doc, set, child);
  } else if(auto* mask = dynamic_cast<PaintMaskEffect*>(&effect)) {
    mask->replay(exec, doc, set);
  } else if(auto* material = dynamic_cast<PaintMaterialEffect*>(&effect)) {
    material->replay(exec, doc, set);
  }
}

void replayLayer(BrushExec& exec, const PaintMesh& doc, uint64_t set, Layer& layer) {
  for(auto& e : layer.effects)
    replayEffect(exec, doc, set, *e);
  for(auto& m : layer.masks)
    replayEffect(exec, doc, set, *m);
}

}

bool PaintMesh::setTextureSetSize(BrushExec& exec, uint64_t set, TextureSet::TileSize size,
                                  const std::vector<TextureSet::TileSize>& tileSizes) {
  if(set >= textureSets.size())
    return false;
  TextureSet& ts      = textureSets[set];
  bool        changed = false;
  if(ts.format.width != int32_t(size.w) || ts.format.height != int32_t(size.h)) {
    ts.format.width  = int32_t(size.w);
    ts.format.height = int32_t(size.h);
    changed          = true;
  }
  for(size_t i = 0; i < std::min(ts.tileSizes.size(), tileSizes.size()); ++i)
    if(ts.tileSizes[i] != tileSizes[i]) {
      ts.tileSizes[i] = tileSizes[i];
      changed         = true;
    }
  if(!changed)
    return false;
  for(Layer& layer : ts.layers)
    replayLayer(exec, *this, set, layer);
  return true;
}

}
