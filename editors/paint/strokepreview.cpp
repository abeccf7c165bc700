#include "editors/paint/strokepreview.h"

#include "gpu/gpuexec.h"
#include "paint/painteffect.h"

StrokePreview::StrokePreview(const GpuContext& context) : ctx(context), live(0, PixelFormat{0, 0, 0, 0, false}) {}

void StrokePreview::show(const Scene3d::TextureSets& c, uint64_t s, std::span<const RenderTarget> targets,
                         const BrushSettings& b, std::span<const GpuExec::Rect> changed, bool newComposition) {
  // What the last frame drew stays right outside the changed texels only when it was drawn over
  // the same composition, set, brush and stroke.
  const bool continued =
      shown && !frozen && !newComposition && s == set && b == brush && targets.size() == strokes.size();
  if(!continued) {
    whole = true;
    dirty.clear();
  }
  dirty.resize(targets.size());
  for(size_t t = 0; t < dirty.size(); ++t)
    dirty[t] = t < changed.size() ? dirty[t].united(changed[t]) : GpuExec::Rect{0, 0, INT32_MAX, INT32_MAX};
  composition = &c;
  set         = s;
  strokes     = targets;
  brush       = b;
  frozen      = false;
  shown       = brush.tool == BrushSettings::Brush;
  stale       = shown;
}

void StrokePreview::freeze() {
  if(!shown)
    return;
  frozen  = true;
  strokes = {};
}

void StrokePreview::hide() {
  shown       = false;
  frozen      = false;
  stale       = false;
  composition = nullptr;
  strokes     = {};
  whole       = true;
  dirty.clear();
  list.clear();
  live.clear();
  passSets.clear();
}

const Scene3d::TextureSets* StrokePreview::overrides(Tempest::Encoder<Tempest::CommandBuffer>& enc, bool& recorded) {
  recorded = false;
  if(!shown)
    return nullptr;
  if(stale && !frozen) {
    record(enc);
    recorded = true;
  }
  stale = false;
  return &list;
}

void StrokePreview::record(Tempest::Encoder<Tempest::CommandBuffer>& enc) {
  // The sets of the passes recorded before belong to frames already submitted: the device
  // keeps them until those are done.
  passSets.clear();
  const bool everything = whole;
  whole                 = true;
  list.assign(composition->size(), nullptr);
  const ChannelSet* composed = set < composition->size() ? (*composition)[set] : nullptr;
  if(composed == nullptr)
    return;
  const bool remade = live.size() != composed->size() || !(live.format == composed->format);
  if(remade)
    live = ChannelSet(composed->size(), composed->format);
  list[set] = &live;

  for(size_t t = 0; t < live.size(); ++t) {
    const bool          hasStroke = t < strokes.size() && !strokes[t].isEmpty();
    const GpuExec::Rect area      = everything || remade || t >= dirty.size() ? GpuExec::Rect{} : dirty[t];
    for(uint8_t c : Paint::PaintMaterialEffect::PaintableChannels) {
      const RenderTarget& below = (*composed)[t][c];
      if(!hasStroke || brush.enables[c] == 0 || below.isEmpty()) {
        // Shown as composed.
        live[t].set(c, RenderTarget());
        continue;
      }
      const RenderTarget& stroke = strokes[t];
      RenderTarget&       into   = live[t][c];
      const bool          fits   = !into.isEmpty() && into.w() == stroke.w() && into.h() == stroke.h();
      // Nothing changed on this tile since the last frame: what it drew stays.
      if(fits && !everything && !remade && area.isEmpty())
        continue;
      live[t].ensure(ctx.device, c, Tempest::TextureFormat::RGBA8, stroke.w(), stroke.h());
      layOver(enc, below, stroke, c, live[t][c], fits ? area : GpuExec::Rect{});
    }
  }
  dirty.assign(strokes.size(), GpuExec::Rect{});
  whole = false;
}

void StrokePreview::layOver(Tempest::Encoder<Tempest::CommandBuffer>& enc, const RenderTarget& below,
                            const RenderTarget& stroke, uint8_t channel, RenderTarget& into,
                            const GpuExec::Rect& area) {
  Tempest::DescriptorSet& d = passSets.emplace_back(ctx.device.descriptors(ctx.pipelines.apply_brush_pipe));
  // A one-component stroke target holds its coverage in red: read as alpha too.
  d.set(0, below.texture(), GpuExec::samplerFor(below.texture(), Tempest::Sampler::nearest()));
  d.set(1, stroke.texture(), GpuExec::samplerFor(stroke.texture(), Tempest::Sampler::nearest()));
  const Vec4  col      = brush.colors[channel];
  const float block[8] = {brush.opacity, 0, 0, 0, col.x, col.y, col.z, col.w};
  if(area.isEmpty()) {
    enc.setFramebuffer({Tempest::ColorTarget(into.attachment(), Tempest::AccessOp::Discard)});
  } else {
    // Only the changed rectangle is drawn; the rest of the target keeps the last frame's.
    enc.setRenderArea(into.w(), into.h(), area.x, area.y, area.w, area.h);
    enc.setFramebuffer({Tempest::ColorTarget(into.attachment(), Tempest::AccessOp::Preserve)});
  }
  enc.setUniforms(ctx.pipelines.apply_brush_pipe, d, block, sizeof(block));
  enc.draw(ctx.quad);
  if(!area.isEmpty()) {
    // The passes after this one (the views') take their whole targets again.
    enc.setFramebuffer({});
    enc.setRenderArea(0, 0, 0, 0, 0, 0);
  }
}
