#pragma once

#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"

#include <span>
#include <vector>

// What of the live stroke the composition on screen already carries. A composition asked for
// while a stroke is drawn blends in the stroke as its targets hold it at that moment; once that
// composition is shown, the views lay over it only the coverage beyond what it carries
// (Scene3d::Stroke::carried), so that a soft edge or a brush's opacity is not laid twice. Per UV
// tile it keeps two copies of the stroke target, in its format: the coverage as the last request
// read it, and as the composition on screen carries it. Its passes go to a queued exec, in the
// order of the brush's own: nothing here waits for the GPU. UI thread only.
class CarriedCoverage {
  public:
    // A new stroke: both copies follow the stroke targets' sizes and hold nothing.
    void restart(GpuExec& exec, std::span<const RenderTarget> strokes);
    // A composition was asked for with the stroke targets as they are now: keeps what they hold
    // within `changed` (per tile, what they changed since the request before).
    void requested(GpuExec& exec, std::span<const RenderTarget> strokes, std::span<const GpuExec::Rect> changed);
    // The composition asked for last is on screen.
    void delivered(GpuExec& exec);
    // A composition that carries none of the stroke is on screen.
    void dropped(GpuExec& exec);

    // Per tile, the coverage the composition on screen carries.
    std::span<const RenderTarget> carried() const { return onScreen; }

  private:
    static void clear(GpuExec& exec, RenderTarget& t, GpuExec::Rect& held);
    static void copy(GpuExec& exec, RenderTarget& into, const RenderTarget& from, const GpuExec::Rect& rect);

    std::vector<RenderTarget> asRequested;
    std::vector<RenderTarget> onScreen;
    // Per tile: where the two copies may differ, and where each may hold anything.
    std::vector<GpuExec::Rect> ahead;
    std::vector<GpuExec::Rect> heldRequested;
    std::vector<GpuExec::Rect> heldOnScreen;
};
