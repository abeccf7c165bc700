// Drawing recorded strokes into painted masks and painted materials, and replaying them.

#include "gpu/pixelformat.h"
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

// The set a stroke draws into: `sized` in place of the document's own when given.
const TextureSet* sizedSet(const Stroke& stroke, const PaintMesh& doc, const TextureSet* sized) {
  const TextureSet* own = strokeSet(stroke, doc);
  return own != nullptr && sized != nullptr ? sized : own;
}

// The set's strokes drawn in order into `fresh`, an effect of new targets, at the sizes of `sized`.
template <class Painted>
void drawAt(Painted& fresh, BrushExec& exec, const std::vector<Stroke>& strokes, const PaintMesh& doc, uint64_t set,
            const TextureSet& sized) {
  for(const Stroke& s : strokes)
    if(s.textureSet == set)
      fresh.drawStroke(exec, s, doc, nullptr, &sized);
}

bool drawsAnything(const Stroke& stroke) { return !stroke.points.empty() || !stroke.regions.empty(); }

// Draws the stroke's coverage of each tile of its set into a new target of the tile's size
// and hands it to apply(tile, footprint, inked), `inked` holding every texel it covers. A
// footprint `drawn` holds for the tile, at its size and in the format the exec draws in, is
// handed over as it is.
template <class Apply>
void forEachFootprint(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, const TextureSet& set,
                      const DrawnFootprints* drawn, Apply&& apply) {
  const Tempest::Texture2d&    brush  = doc.image(stroke.brushImage, exec.context().fallbackWhite);
  const Tempest::TextureFormat format = textureFormatOf(uint8_t(exec.options() & 0xFF));
  for(size_t i = 0; i < set.tileSizes.size(); ++i) {
    const TextureSet::TileSize size = set.tileSize(i);
    if(size.w == 0 || size.h == 0)
      continue;
    if(drawn != nullptr && drawn->set == stroke.textureSet && stroke.regions.empty() && i < drawn->tiles.size() &&
       i < drawn->inked.size()) {
      const RenderTarget& d = drawn->tiles[i];
      if(!d.isEmpty() && d.w() == size.w && d.h() == size.h && d.format() == format) {
        apply(i, d, drawn->inked[i]);
        continue;
      }
    }
    RenderTarget f = exec.makeFilled(size.w, size.h, false);
    if(!stroke.regions.empty())
      exec.fill(f.attachment(), doc.mesh, stroke, i);
    else
      exec.exec(f.attachment(), doc.mesh, stroke, i, brush, 0);
    apply(i, f, exec.drawn());
  }
}

// A copy of a target the stroke left alone, for the state before it.
RenderTarget copyOf(BrushExec& exec, const RenderTarget& target) {
  if(target.isEmpty())
    return RenderTarget();
  RenderTarget copy(exec.context().device, target.format(), target.w(), target.h());
  // A transfer of the same format: exact, and far cheaper than a pass on a software device.
  exec.copyRect(copy, target.texture(), GpuExec::Rect{0, 0, int32_t(target.w()), int32_t(target.h())}, 0, 0);
  return copy;
}

// The brush laid over an image (`current`; empty: all `blank`) through the footprint, into a new
// image of `format`: `brush(into)` draws that over the whole of `into`. Beyond the texels the
// footprint covers the brush leaves the image as it was, so there the new one is a copy (or a
// clear) and the brush's pass draws only the covered texels: a stroke costs the GPU its own region
// rather than whole images, which on the device's one queue would hold the window's next frames,
// and a press right after it.
template <class Brush>
RenderTarget brushed(BrushExec& exec, const RenderTarget& current, const RenderTarget& footprint,
                     const GpuExec::Rect& inked, Tempest::TextureFormat format, float blank, Brush&& brush) {
  const uint32_t w = footprint.w(), h = footprint.h();
  const bool     sameShape = current.isEmpty() || (current.w() == w && current.h() == h && current.format() == format);
  const bool     partial =
      inked.x > 0 || inked.y > 0 || int64_t(inked.x) + inked.w < int64_t(w) || int64_t(inked.y) + inked.h < int64_t(h);
  if(!sameShape || !partial) {
    RenderTarget next(exec.context().device, format, w, h);
    brush(next);
    return next;
  }
  RenderTarget next = copyOf(exec, current);
  if(next.isEmpty()) {
    next = RenderTarget(exec.context().device, format, w, h);
    exec.clear(next, {blank, blank, blank, blank});
  }
  if(!inked.isEmpty()) {
    const GpuExec::ClipScope clip(exec, GpuExec::Clip{w, h, inked});
    brush(next);
  }
  return next;
}

// A material channel's image (empty: transparent black) under the stroke's colour or eraser.
RenderTarget brushedChannel(BrushExec& exec, const RenderTarget& current, const RenderTarget& footprint,
                            const GpuExec::Rect& inked, const Stroke& stroke, const Vec4& color) {
  const Tempest::Texture2d& source = current.isEmpty() ? exec.context().fallbackBlack : current.texture();
  return brushed(exec, current, footprint, inked, Tempest::TextureFormat::RGBA8, 0.f, [&](RenderTarget& into) {
    exec.applyBrush(into, source, footprint.texture(), stroke.eraser != 0, stroke.opacity,
                    {color.x, color.y, color.z, color.w});
  });
}

// A painted mask's image (empty: all `white` or all black) moved towards the stroke's value, in
// the format the exec draws masks in.
RenderTarget brushedMask(BrushExec& exec, const RenderTarget& current, const RenderTarget& footprint,
                         const GpuExec::Rect& inked, const Stroke& stroke, uint8_t white) {
  const GpuContext&         ctx    = exec.context();
  const Tempest::Texture2d& source = !current.isEmpty() ? current.texture()
                                     : white != 0       ? ctx.fallbackWhite
                                                        : ctx.fallbackBlack;
  return brushed(exec, current, footprint, inked, textureFormatOf(uint8_t(exec.options() & 0xFF)),
                 white != 0 ? 1.f : 0.f, [&](RenderTarget& into) {
                   exec.applyMask(into, source, footprint.texture(), stroke.eraser != 0, stroke.opacity,
                                  stroke.maskValue);
                 });
}

template <class State, class Images>
void keepState(State& state, const Stroke& stroke, const TextureSet& set, Images&& images) {
  state.release();
  state.held   = true;
  state.set    = stroke.textureSet;
  state.sizes  = drawnSizes(set);
  state.images = std::move(images);
}

// What one saved state of a set's images takes: its tiles at their sizes, for a mask in the
// format the mask passes write, for a material in RGBA8 per channel the set's strokes paint.
size_t stateBytes(const PaintMaskEffect&, const BrushExec& exec, const TextureSet& set) {
  const size_t texel = Tempest::bytesPerPixel(textureFormatOf(uint8_t(exec.options() & 0xFF)));
  size_t       bytes = 0;
  for(const TextureSet::TileSize& size : drawnSizes(set))
    bytes += size_t(size.w) * size.h * texel;
  return bytes;
}

size_t stateBytes(const PaintMaterialEffect& fx, const BrushExec&, const TextureSet& set) {
  size_t channels = 0;
  for(const uint8_t c : TextureChannel::Paintable)
    if(std::any_of(fx.strokes.begin(), fx.strokes.end(), [&](const Stroke& s) { return s.enables[c] != 0; }))
      ++channels;
  size_t bytes = 0;
  for(const TextureSet::TileSize& size : drawnSizes(set))
    bytes += size_t(size.w) * size.h * 4 * channels;
  return bytes;
}

// Draws strokes from..end of the set over the targets as they are, keeping on the way the
// states the history keeps.
template <class Painted>
void drawFrom(Painted& fx, BrushExec& exec, const PaintMesh& doc, uint64_t set, size_t from) {
  const TextureSet& ts    = doc.textureSets[set];
  const size_t      count = fx.strokes.size();
  const size_t      bytes = stateBytes(fx, exec, ts);
  for(size_t j = from; j < count; ++j) {
    const Stroke& s = fx.strokes[j];
    if(s.textureSet != set)
      continue;
    auto* before = Painted::Snapshots::keeps(j, count, bytes) ? fx.snapshots.find(j) : nullptr;
    fx.drawStroke(exec, s, doc, before);
  }
  fx.snapshots.trim(count, bytes);
}

template <class Painted>
void paintRecorded(Painted& fx, BrushExec& exec, const Stroke& stroke, const PaintMesh& doc,
                   typename Painted::Snapshots::Slot& before, const DrawnFootprints* drawn) {
  const size_t n = fx.strokes.size();
  if(before == nullptr || fx.snapshots.find(n) != before.get())
    before = fx.snapshots.slot(n);
  fx.drawStroke(exec, stroke, doc, before.get(), nullptr, drawn);
  fx.strokes.push_back(stroke);
  if(const TextureSet* set = strokeSet(stroke, doc))
    fx.snapshots.trim(fx.strokes.size(), stateBytes(fx, exec, *set));
}

template <class Painted, class Restore>
void rebuildRecorded(Painted& fx, BrushExec& exec, const PaintMesh& doc, uint64_t set, Restore&& restore) {
  if(set >= doc.textureSets.size())
    return;
  const TextureSet& ts    = doc.textureSets[set];
  size_t            from  = 0;
  auto*             saved = fx.snapshots.nearest(fx.strokes.size(), set, drawnSizes(ts), from);
  if(saved == nullptr) {
    fx.replay(exec, doc, set);
    return;
  }
  restore(std::move(saved->images), ts);
  saved->release();
  drawFrom(fx, exec, doc, set, from);
}

}

void PaintMaskEffect::drawStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, Snapshots::State* before,
                                 const TextureSet* sized, const DrawnFootprints* drawn) {
  if(before != nullptr)
    before->release();
  const TextureSet* set = sizedSet(stroke, doc, sized);
  if(set == nullptr || !drawsAnything(stroke))
    return;
  const size_t tiles = set->tileSizes.size();
  if(targets.size() != tiles)
    targets.resize(tiles);
  tileCount = tiles;

  std::vector<RenderTarget> previous(before != nullptr ? tiles : 0);
  std::vector<bool>         replaced(tiles, false);
  forEachFootprint(exec, stroke, doc, *set, drawn, [&](size_t i, const RenderTarget& f, const GpuExec::Rect& inked) {
    RenderTarget next = brushedMask(exec, targets[i], f, inked, stroke, white);
    if(before != nullptr)
      previous[i] = std::move(targets[i]);
    targets[i]  = std::move(next);
    replaced[i] = true;
  });
  if(before == nullptr)
    return;
  for(size_t i = 0; i < tiles; ++i)
    if(!replaced[i])
      previous[i] = copyOf(exec, targets[i]);
  keepState(*before, stroke, *set, std::move(previous));
}

void PaintMaskEffect::replay(BrushExec& exec, const PaintMesh& doc, uint64_t set) {
  if(set >= doc.textureSets.size())
    return;
  snapshots.releaseAll();
  std::vector<RenderTarget> fresh(doc.textureSets[set].tileSizes.size());
  targets.swap(fresh);
  tileCount = targets.size();
  drawFrom(*this, exec, doc, set, 0);
}

std::vector<RenderTarget> PaintMaskEffect::replayedAt(BrushExec& exec, const PaintMesh& doc, uint64_t set,
                                                      const TextureSet& sized) const {
  PaintMaskEffect fresh(sized.tileSizes.size(), white);
  drawAt(fresh, exec, strokes, doc, set, sized);
  return std::move(fresh.targets);
}

void PaintMaskEffect::takeReplayed(std::vector<RenderTarget>&& replayed) {
  snapshots.releaseAll();
  targets   = std::move(replayed);
  tileCount = targets.size();
}

void PaintMaskEffect::paintStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, Snapshots::Slot& before,
                                  const DrawnFootprints* drawn) {
  paintRecorded(*this, exec, stroke, doc, before, drawn);
}

void PaintMaskEffect::rebuild(BrushExec& exec, const PaintMesh& doc, uint64_t set) {
  rebuildRecorded(*this, exec, doc, set, [&](std::vector<RenderTarget>&& images, const TextureSet& ts) {
    targets = std::move(images);
    targets.resize(ts.tileSizes.size());
    tileCount = targets.size();
  });
}

void PaintMaterialEffect::drawStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc,
                                     Snapshots::State* before, const TextureSet* sized, const DrawnFootprints* drawn) {
  if(before != nullptr)
    before->release();
  const TextureSet* set = sizedSet(stroke, doc, sized);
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
  const bool paints = std::any_of(TextureChannel::Paintable.begin(), TextureChannel::Paintable.end(),
                                  [&](uint8_t c) { return stroke.enables[c] != 0; });
  if(!paints)
    return;

  ChannelSet        previous(before != nullptr ? tiles : 0, targets.format);
  std::vector<bool> replaced(tiles * ChannelTargets::Count, false);
  forEachFootprint(exec, stroke, doc, *set, drawn, [&](size_t i, const RenderTarget& f, const GpuExec::Rect& inked) {
    for(const uint8_t c : TextureChannel::Paintable) {
      if(stroke.enables[c] == 0)
        continue;
      RenderTarget next = brushedChannel(exec, targets[i][c], f, inked, stroke, stroke.colors[c]);
      if(before != nullptr)
        previous[i].set(c, std::move(targets[i][c]));
      targets[i].set(c, std::move(next));
      replaced[i * ChannelTargets::Count + c] = true;
    }
  });
  if(before == nullptr)
    return;
  for(size_t i = 0; i < tiles; ++i)
    for(size_t c = 0; c < ChannelTargets::Count; ++c)
      if(!replaced[i * ChannelTargets::Count + c])
        previous[i].set(c, copyOf(exec, targets[i][c]));
  keepState(*before, stroke, *set, std::move(previous));
}

bool PaintMaterialEffect::leavesImagesAsTheyAre(const Stroke& stroke) const {
  for(const uint8_t c : TextureChannel::Paintable) {
    if(stroke.enables[c] == 0)
      continue;
    if(stroke.eraser == 0)
      return false;
    for(size_t i = 0; i < targets.size(); ++i)
      if(!targets[i][c].isEmpty())
        return false;
  }
  return true;
}

void PaintMaterialEffect::replay(BrushExec& exec, const PaintMesh& doc, uint64_t set) {
  if(set >= doc.textureSets.size())
    return;
  snapshots.releaseAll();
  const TextureSet& ts = doc.textureSets[set];
  targets              = ChannelSet(ts.tileSizes.size(), ts.format);
  tileCount            = ts.tileSizes.size();
  drawFrom(*this, exec, doc, set, 0);
}

ChannelSet PaintMaterialEffect::replayedAt(BrushExec& exec, const PaintMesh& doc, uint64_t set,
                                           const TextureSet& sized) const {
  PaintMaterialEffect fresh(sized.tileSizes.size());
  fresh.targets = ChannelSet(sized.tileSizes.size(), sized.format);
  drawAt(fresh, exec, strokes, doc, set, sized);
  return std::move(fresh.targets);
}

void PaintMaterialEffect::takeReplayed(ChannelSet&& replayed) {
  snapshots.releaseAll();
  targets   = std::move(replayed);
  tileCount = targets.size();
}

void PaintMaterialEffect::paintStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc,
                                      Snapshots::Slot& before, const DrawnFootprints* drawn) {
  paintRecorded(*this, exec, stroke, doc, before, drawn);
}

void PaintMaterialEffect::rebuild(BrushExec& exec, const PaintMesh& doc, uint64_t set) {
  rebuildRecorded(*this, exec, doc, set, [&](ChannelSet&& images, const TextureSet& ts) {
    // Rebuilt targets record the set's format, as a replay's do.
    targets = ChannelSet(ts.tileSizes.size(), ts.format);
    for(size_t i = 0; i < std::min(targets.size(), images.size()); ++i)
      for(size_t c = 0; c < ChannelTargets::Count; ++c)
        targets[i].set(c, std::move(images[i][c]));
    tileCount = targets.size();
  });
}

}
