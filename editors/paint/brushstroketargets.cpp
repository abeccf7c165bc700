/*
 * Draws a stroke's dabs into one render target per tile and tracks the touched texels in two
 * optional rectangle lists. The image fetched by prepare is kept for the draws that follow, so
 * prepare comes first. Tile indexes are checked against the lists but not against the targets, so
 * callers must stay below tileCount.
 */
#include "editors/paint/brushstroketargets.h"

#include <algorithm>

BrushStrokeTargets::BrushStrokeTargets(BrushExec& exec, const Mesh& mesh, uint64_t textureSet,
                                       std::span<RenderTarget> targets, const ImageLookup& images,
                                       std::span<GpuExec::Rect> changed, std::span<GpuExec::Rect> inked)
  : exec(exec), mesh(mesh), targets(targets), images(images), changed(changed), inked(inked) {
  // An unknown set leaves the count at 0; 3 tiles with 2 targets give 2.
  if(textureSet < mesh.materials.size())
    tiles = std::min(mesh.materials[textureSet].tiles.size(), targets.size());
}

void BrushStrokeTargets::prepare(const Paint::Stroke& stroke) { alpha = images(stroke.brushImage); }

void BrushStrokeTargets::clear(size_t tile) {
  if(tile < inked.size()) {
    // Outside what was drawn since the last clear, the target is transparent already.
    const GpuExec::Rect drawn = inked[tile];
    if(!drawn.isEmpty()) {
      const GpuExec::ClipScope clip(exec, GpuExec::Clip{targets[tile].w(), targets[tile].h(), drawn});
      exec.clear(targets[tile], {0, 0, 0, 0});
    }
    inked[tile] = {};
    // Erased texels count as changed too, hence the copy taken before the reset.
    if(tile < changed.size())
      changed[tile] = changed[tile].united(drawn);
    return;
  }
  exec.clear(targets[tile], {0, 0, 0, 0});
  if(tile < changed.size())
    changed[tile] = {0, 0, int32_t(targets[tile].w()), int32_t(targets[tile].h())};
}

void BrushStrokeTargets::draw(size_t tile, const Paint::Stroke& stroke, size_t firstPoint) {
  exec.exec(targets[tile].attachment(), mesh, stroke, tile, alpha, firstPoint);
  if(tile < changed.size())
    changed[tile] = changed[tile].united(exec.drawn());
  // Without this union the next clear would leave these texels behind.
  if(tile < inked.size())
    inked[tile] = inked[tile].united(exec.drawn());
}
