// Resizing a texture set: the painted effects are redrawn from their strokes at the new size.

#include "paint/texturesetresize.h"

#include "paint/brushexec.h"
#include "paint/foldereffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"

#include <algorithm>

namespace Paint {

namespace {

// Calls visit(effect) for every painted mask and material of the layers, inside folders too,
// in the order the layer tree lists them.
template <class Layers, class Visit>
void forEachPainted(Layers& layers, Visit&& visit) {
  // Within a layer the effects come before the masks, and a folder's children are walked in its
  // place. Both replay and apply walk through here, so the n-th effect of one walk is the n-th of
  // the other.
  for(auto& layer : layers)
    for(auto* list : {&layer.effects, &layer.masks})
      for(auto& e : *list) {
        if(auto* folder = dynamic_cast<FolderEffect*>(e.get()))
          forEachPainted(folder->children, visit);
        else if(dynamic_cast<PaintMaskEffect*>(e.get()) != nullptr ||
                dynamic_cast<PaintMaterialEffect*>(e.get()) != nullptr)
          visit(*e);
      }
}

}

TextureSetResize::TextureSetResize(std::vector<Size> sizes) : sizes(std::move(sizes)) {}

// Compares with the document as it stands, so it must run before the set takes its new values. A
// set index past the end gives false and leaves `out` untouched.
bool TextureSetResize::resized(const PaintMesh& doc, const Size& s, TextureSet& out) const {
  if(s.set >= doc.textureSets.size())
    return false;
  const TextureSet& ts = doc.textureSets[s.set];
  out.format           = ts.format;
  out.tileSizes        = ts.tileSizes;
  out.format.width     = int32_t(s.size.w);
  out.format.height    = int32_t(s.size.h);
  for(size_t i = 0; i < std::min(out.tileSizes.size(), s.tiles.size()); ++i)
    out.tileSizes[i] = s.tiles[i];
  return out.format.width != ts.format.width || out.format.height != ts.format.height || out.tileSizes != ts.tileSizes;
}

bool TextureSetResize::changesAnything(const PaintMesh& doc) const {
  TextureSet scratch;
  return std::any_of(sizes.begin(), sizes.end(), [&](const Size& s) { return resized(doc, s, scratch); });
}

void TextureSetResize::replay(BrushExec& exec, const PaintMesh& doc) {
  replayed.clear();
  done.store(0.f);
  // The total also counts the effects of listed sets whose size stays the same. With 3 effects in
  // a changed set and 1 in an unchanged one, the share climbs to 0.75 before the final store makes
  // it 1.
  size_t total = 0;
  for(const Size& s : sizes)
    if(s.set < doc.textureSets.size())
      forEachPainted(doc.textureSets[s.set].layers, [&](const Effect&) { ++total; });
  size_t drawn = 0;
  for(const Size& s : sizes) {
    TextureSet sized;
    if(!resized(doc, s, sized))
      continue;
    forEachPainted(doc.textureSets[s.set].layers, [&](const Effect& e) {
      Replayed r;
      // forEachPainted visits the two painted classes only, so whatever is not a mask can be cast
      // statically to a material.
      if(const auto* mask = dynamic_cast<const PaintMaskEffect*>(&e))
        r.mask = mask->replayedAt(exec, doc, s.set, sized);
      else
        r.material = static_cast<const PaintMaterialEffect&>(e).replayedAt(exec, doc, s.set, sized);
      replayed.push_back(std::move(r));
      done.store(float(++drawn) / float(std::max<size_t>(total, 1)));
    });
  }
  done.store(1.f);
}

bool TextureSetResize::apply(PaintMesh& doc) {
  bool   changed = false;
  // The position runs on across the sets: when the first changed set has 2 effects, the second
  // starts at replayed[2].
  size_t next    = 0;
  // The effects in the order replay drew them: the document has not changed since.
  for(const Size& s : sizes) {
    TextureSet sized;
    if(!resized(doc, s, sized))
      continue;
    TextureSet& ts = doc.textureSets[s.set];
    ts.format      = sized.format;
    ts.tileSizes   = sized.tileSizes;
    changed        = true;
    forEachPainted(ts.layers, [&](Effect& e) {
      // Once the results run out, the remaining effects keep their targets, though the set has
      // already taken its size.
      if(next >= replayed.size())
        return;
      Replayed& r = replayed[next++];
      if(auto* mask = dynamic_cast<PaintMaskEffect*>(&e))
        mask->takeReplayed(std::move(r.mask));
      else
        static_cast<PaintMaterialEffect&>(e).takeReplayed(std::move(r.material));
    });
  }
  replayed.clear();
  return changed;
}

// Runs both steps in one call, and returns before any drawing when the sizes are unchanged or the
// set does not exist.
bool PaintMesh::setTextureSetSize(BrushExec& exec, uint64_t set, TextureSet::TileSize size,
                                  const std::vector<TextureSet::TileSize>& tileSizes) {
  TextureSetResize resize({TextureSetResize::Size{set, size, tileSizes}});
  if(!resize.changesAnything(*this))
    return false;
  resize.replay(exec, *this);
  return resize.apply(*this);
}

}
