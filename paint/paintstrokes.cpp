// Drawing recorded strokes into painted masks and painted materials, and replaying them.

#include "paint/brushexec.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"

#include <algorithm>

namespace Paint {

namespace {

// The texture set a stroke paints, or null when the document has no such set.
const TextureSet* strokeSet(const Stroke& stroke, const PaintMesh& doc) {
  if(stroke.textureSet >= doc.textureSets.size())
    return nullptr;
  return &doc.textureSets[stroke.textureSet];
}

bool drawsAnything(const Stroke& stroke) { return !stroke.points.empty() || !stroke.regions.empty(); }

// Draws the stroke's coverage of each tile of its set into a new target of the tile's size
// and hands it to apply(tile, footprint).
template <class Apply>
void forEachFootprint(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, const TextureSet& set,
                      Apply&& apply) {
  const Tempest::Texture2d& brush = doc.image(stroke.brushImage, exec.context().fallbackWhite);
  for(size_t i = 0; i < set.tileSizes.size(); ++i) {
    const TextureSet::TileSize size = set.tileSize(i);
    if(size.w == 0 || size.h == 0)
      continue;
    RenderTarget f = exec.makeFilled(size.w, size.h, false);
    if(!stroke.regions.empty())
      exec.fill(f.attachment(), doc.mesh, stroke, i);
    else
      exec.exec(f.attachment(), doc.mesh, stroke, i, brush, 0);
    apply(i, f);
  }
}

}

void PaintMaskEffect::drawStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc) {
  const TextureSet* set = strokeSet(stroke, doc);
  if(set == nullptr || !drawsAnything(stroke))
    return;
  const size_t tiles = set->tileSizes.size();
  if(targets.size() != tiles)
    targets.resize(tiles);
  tileCount = tiles;

  const GpuContext& ctx = exec.context();
  forEachFootprint(exec, stroke, doc, *set, [&](size_t i, const RenderTarget& f) {
    const Tempest::Texture2d& source = !targets[i].isEmpty() ? targets[i].texture()
                                       : white != 0          ? ctx.fallbackWhite
                                                             : ctx.fallbackBlack;
    targets[i] = exec.applyMask(source, f.texture(), stroke.eraser != 0, stroke.opacity, stroke.maskValue);
  });
}

void PaintMaskEffect::replay(BrushExec& exec, const PaintMesh& doc, uint64_t set) {
  if(set >= doc.textureSets.size())
    return;
  std::vector<RenderTarget> fresh(doc.textureSets[set].tileSizes.size());
  targets.swap(fresh);
  tileCount = targets.size();
  for(const Stroke& s : strokes)
    if(s.textureSet == set)
      drawStroke(exec, s, doc);
}

void PaintMaterialEffect::drawStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc) {
  const TextureSet* set = strokeSet(stroke, doc);
  if(set == nullptr || !drawsAnything(stroke))
    return;
  const size_t tiles = set->tileSizes.size();
  if(targets.size() != tiles) {
    ChannelSet fresh(tiles, set->format);
    for(size_t i = 0; i < std::min(tiles, targets.size()); ++i)
      for(size_t c = 0; c < ChannelTargets::Count; ++c)
        fresh[i].set(c, std::move(targets[i][c]));
    targets = std::move(fresh);
  }
  tileCount         = tiles;
  const bool paints = std::any_of(std::begin(PaintableChannels), std::end(PaintableChannels),
                                  [&](uint8_t c) { return stroke.enables[c] != 0; });
  if(!paints)
    return;

  const GpuContext& ctx = exec.context();
  forEachFootprint(exec, stroke, doc, *set, [&](size_t i, const RenderTarget& f) {
    for(const uint8_t c : PaintableChannels) {
      if(stroke.enables[c] == 0)
        continue;
      const RenderTarget&       current = targets[i][c];
      const Tempest::Texture2d& source  = current.isEmpty() ? ctx.fallbackBlack : current.texture();
      const Vec4&               color   = stroke.colors[c];
      targets[i].set(c, exec.applyBrush(source, f.texture(), stroke.eraser != 0, stroke.opacity,
                                        {color.x, color.y, color.z, color.w}));
    }
  });
}

void PaintMaterialEffect::replay(BrushExec& exec, const PaintMesh& doc, uint64_t set) {
  if(set >= doc.textureSets.size())
    return;
  const TextureSet& ts = doc.textureSets[set];
  targets              = ChannelSet(ts.tileSizes.size(), ts.format);
  tileCount            = ts.tileSizes.size();
  for(const Stroke& s : strokes)
    if(s.textureSet == set)
      drawStroke(exec, s, doc);
}

}
