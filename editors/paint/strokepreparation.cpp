#include "editors/paint/strokepreparation.h"

#include "editors/paint/composequeue.h"
#include "gpu/pixelformat.h"
#include "gpu/resources.h"
#include "paint/textureset.h"
#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/device.h"

#include <algorithm>
#include <atomic>
#include <optional>

using namespace Tempest;

namespace {

const Resources& resources() { return *Resources::instance(); }

}

uint64_t StrokePreparation::nextStrokeNumber() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

void StrokePreparation::prepareTargets(const Paint::TextureSet& ts, const std::function<void()>& replacing) {
  std::vector<RenderTarget>& targets = strokeTargets;
  const auto                 fits    = [&](size_t k) {
    const Paint::TextureSet::TileSize s = ts.tileSize(k);
    return !targets[k].isEmpty() && targets[k].w() == s.w && targets[k].h() == s.h;
  };
  // The live stroke of the stroke before reads the targets that are about to be replaced.
  bool remade = targets.size() != ts.tileSizes.size();
  for(size_t k = 0; k < targets.size() && !remade; ++k)
    remade = !fits(k);
  if(remade)
    replacing();
  targets.resize(ts.tileSizes.size());
  inked.resize(targets.size());
  // Cleared on the GPU's timeline, in one submission nothing waits for: the canvas's dabs go to
  // the same queue after it, so a press never waits for the work other threads queued before.
  // The stroke before stays in the targets until now, for the live stroke that shows it until
  // its composition is delivered; only the texels it inked are cleared.
  Device&                               dev    = resources().device;
  TextureFormat                         format = TextureFormat::Undefined;
  CommandBuffer                         clearing;
  std::optional<Encoder<CommandBuffer>> enc;
  const auto                            encoder = [&]() -> Encoder<CommandBuffer>& {
    if(!enc) {
      clearing = dev.commandBuffer();
      enc.emplace(clearing.startEncoding(dev));
    }
    return *enc;
  };
  for(size_t k = 0; k < targets.size(); ++k) {
    const Paint::TextureSet::TileSize s = ts.tileSize(k);
    if(fits(k)) {
      const GpuExec::Rect& inkedRect = inked[k];
      if(inkedRect.isEmpty())
        continue;
      Encoder<CommandBuffer>& e = encoder();
      e.setRenderArea(s.w, s.h, inkedRect.x, inkedRect.y, inkedRect.w, inkedRect.h);
      e.setFramebuffer({{targets[k].attachment(), ClearColor{0, 0, 0, 0}}});
      e.setFramebuffer({});
      e.setRenderArea(0, 0, 0, 0, 0, 0);
      continue;
    }
    // The pass runner's own format, which the brush draws in.
    if(format == TextureFormat::Undefined)
      format = textureFormatOf(uint8_t(GpuExec(resources()).options() & 0xFF));
    targets[k] = RenderTarget(dev, format, s.w, s.h);
    inked[k]   = {};
    encoder().setFramebuffer({{targets[k].attachment(), ClearColor{0, 0, 0, 0}}});
  }
  if(enc) {
    enc.reset();
    Fence submitted = dev.fence();
    dev.submit(clearing, submitted);
  }
  // The targets are clear at the stroke's first point: its first request names only what the
  // stroke drew, over the document's composition, which holds no stroke.
  changed.assign(targets.size(), GpuExec::Rect{});
  std::fill(inked.begin(), inked.end(), GpuExec::Rect{});
  progress = {nextStrokeNumber(), 0, 0, {}};
}

void StrokePreparation::buildPipelines(ComposeQueue& queue) {
  if(pipelines == nullptr)
    pipelines = queue.buildStrokePipelines();
}

bool StrokePreparation::pipelinesReady(const ComposeQueue& queue) const { return queue.isDone(pipelines); }

PaintWorker::StrokeProgress StrokePreparation::nextStep(const BrushSettings& brush, const Paint::EffectAddress& at) {
  if(progress.to > 0 && (postedBrush != brush || !(postedAddress == at))) {
    progress = {nextStrokeNumber(), 0, 0, {}};
    for(size_t k = 0; k < strokeTargets.size() && k < changed.size(); ++k)
      changed[k] = {0, 0, int32_t(strokeTargets[k].w()), int32_t(strokeTargets[k].h())};
  }
  progress.from                    = progress.to;
  progress.changed                 = changed;
  PaintWorker::StrokeProgress step = progress;
  step.to                          = progress.from + 1;
  return step;
}

void StrokePreparation::stepPosted(const PaintWorker::StrokeProgress& step, const BrushSettings& brush,
                                   const Paint::EffectAddress& at) {
  progress.to = step.to;
  std::fill(changed.begin(), changed.end(), GpuExec::Rect{});
  postedBrush   = brush;
  postedAddress = at;
}

Paint::DrawnFootprints StrokePreparation::copyDrawn(GpuExec& exec, uint64_t set) const {
  Paint::DrawnFootprints drawn;
  drawn.set = set;
  drawn.tiles.resize(strokeTargets.size());
  drawn.inked.resize(strokeTargets.size());
  for(size_t k = 0; k < strokeTargets.size() && k < inked.size(); ++k) {
    const RenderTarget& t = strokeTargets[k];
    // A tile the stroke did not reach is drawn again, which costs next to nothing there.
    if(t.isEmpty() || inked[k].isEmpty())
      continue;
    drawn.tiles[k] = RenderTarget(exec.context().device, t.format(), t.w(), t.h());
    exec.copyRect(drawn.tiles[k], t.texture(), GpuExec::Rect{0, 0, int32_t(t.w()), int32_t(t.h())}, 0, 0);
    drawn.inked[k] = inked[k];
  }
  return drawn;
}
