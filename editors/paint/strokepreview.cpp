#include "editors/paint/strokepreview.h"

#include "gpu/gpuexec.h"
#include "paint/painteffect.h"

StrokePreview::StrokePreview(const GpuContext& context) : ctx(context), live(0, PixelFormat{0, 0, 0, 0, false}) {}

void StrokePreview::show(const Scene3d::TextureSets& c, uint64_t s, std::span<const RenderTarget> targets,
                         const BrushSettings& b) {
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
  list.assign(composition->size(), nullptr);
  const ChannelSet* composed = set < composition->size() ? (*composition)[set] : nullptr;
  if(composed == nullptr)
    return;
  if(live.size() != composed->size())
    live = ChannelSet(composed->size(), composed->format);
  list[set] = &live;

  for(size_t t = 0; t < live.size(); ++t) {
    const bool hasStroke = t < strokes.size() && !strokes[t].isEmpty();
    for(uint8_t c : Paint::PaintMaterialEffect::PaintableChannels) {
      const RenderTarget& below = (*composed)[t][c];
      if(!hasStroke || brush.enables[c] == 0 || below.isEmpty()) {
        // Shown as composed.
        live[t].set(c, RenderTarget());
        continue;
      }
      const RenderTarget& stroke = strokes[t];
      live[t].ensure(ctx.device, c, Tempest::TextureFormat::RGBA8, stroke.w(), stroke.h());
      Tempest::DescriptorSet& d = passSets.emplace_back(ctx.device.descriptors(ctx.pipelines.apply_brush_pipe));
      // A one-component stroke target holds its coverage in red: read as alpha too.
      d.set(0, below.texture(), GpuExec::samplerFor(below.texture(), Tempest::Sampler::nearest()));
      d.set(1, stroke.texture(), GpuExec::samplerFor(stroke.texture(), Tempest::Sampler::nearest()));
      const Vec4  col      = brush.colors[c];
      const float block[8] = {brush.opacity, 0, 0, 0, col.x, col.y, col.z, col.w};
      enc.setFramebuffer({Tempest::ColorTarget(live[t][c].attachment(), Tempest::AccessOp::Discard)});
      enc.setUniforms(ctx.pipelines.apply_brush_pipe, d, block, sizeof(block));
      enc.draw(ctx.quad);
    }
  }
}
