#pragma once

#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "jobs/baseworker.h"
#include "jobs/paintworker.h"
#include "paint/brushsettings.h"
#include "paint/effectaddress.h"
#include "paint/painteffect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ComposeQueue;
namespace Paint {
class TextureSet;
}

// What the paint-mesh editor makes for a stroke before its press, and what the stroke's steps
// tell the worker: one stroke target per UV tile of the current set (lent to both canvases), what
// the drawings changed in each since the stroke's last step and what each holds since it was last
// cleared, the stroke's progress, and the job making the pipelines of a stroke's first passes.
class StrokePreparation {
  public:
    // Unique in the process: the worker tells strokes of any editor apart by it.
    static uint64_t nextStrokeNumber();

    // One target per UV tile of the set, at the tile's size; only targets of another size are
    // made again, after `replacing` has run (the live stroke of the stroke before reads them).
    // The texels the stroke before inked are cleared on the GPU's timeline, and a new stroke
    // starts.
    void prepareTargets(const Paint::TextureSet& set, const std::function<void()>& replacing);

    // When a document opens: queues the pipelines of a stroke's first passes on the worker.
    void buildPipelines(ComposeQueue& queue);
    // Until they are made the next stroke is not prepared, which would make some of them on this
    // thread.
    bool pipelinesReady(const ComposeQueue& queue) const;

    // The progress the stroke's next step, with that brush on that effect, carries. Another
    // brush or effect than the last step's changes every texel of the blended stroke: the step
    // starts a stroke of its own, whose first request covers everything the targets hold.
    PaintWorker::StrokeProgress nextStep(const BrushSettings& brush, const Paint::EffectAddress& at);
    // The step was posted: its progress is the stroke's, and the changes start afresh.
    void stepPosted(const PaintWorker::StrokeProgress& step, const BrushSettings& brush,
                    const Paint::EffectAddress& at);

    std::vector<RenderTarget>&       targets() { return strokeTargets; }
    const std::vector<RenderTarget>& targets() const { return strokeTargets; }
    // What the drawings changed in each target since the stroke's last step: the worker
    // recomposes only those texels.
    std::vector<GpuExec::Rect>& changedTexels() { return changed; }
    // What each target holds drawn since it was last cleared: the press's clear of the targets
    // changes only those texels, not the whole tile.
    std::vector<GpuExec::Rect>& inkedTexels() { return inked; }
    // Once a stroke on texture set `set` has ended: copies of what the targets hold, queued on
    // `exec`, for the stroke's command to take instead of drawing the stroke's footprints again
    // (the next press clears the targets, and the live stroke reads them until then).
    Paint::DrawnFootprints copyDrawn(GpuExec& exec, uint64_t set) const;

  private:
    std::vector<RenderTarget>   strokeTargets;
    std::vector<GpuExec::Rect>  changed;
    std::vector<GpuExec::Rect>  inked;
    PaintWorker::StrokeProgress progress;
    // What the stroke's last step was asked for with.
    BrushSettings                    postedBrush;
    Paint::EffectAddress             postedAddress;
    std::shared_ptr<BaseWorker::Job> pipelines;
};
