#include "editors/paint/strokelife.h"

#include "editors/paint/canvas3d.h"
#include "editors/paint/composerequests.h"
#include "editors/paint/strokepreparation.h"
#include "editors/paint/strokerefusal.h"
#include "paint/painteffect.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "ui/widgets/view3d.h"

#include <algorithm>

StrokeLife::StrokeLife(std::vector<Canvas3d*>& canvases, StrokePreparation& stroke, ComposeRequests& requests,
                       ComposeQueue& queue, Host host)
  : canvases(canvases), stroke(stroke), requests(requests), queue(queue), host(std::move(host)) {
  rehearsalRetry.timeout.connect([this] {
    rehearsalRetry.stop();
    rehearseWhenIdle();
  });
}

GpuExec& StrokeLife::exec() const { return canvases[0]->brushExec(); }

void StrokeLife::redraw() const {
  for(Canvas3d* c : canvases)
    c->invalidateView();
}

void StrokeLife::targetsPrepared() { carriedCoverage->restart(exec(), stroke.targets()); }

void StrokeLife::show(uint64_t set, const BrushSettings& brush) {
  strokePreview.show(set, stroke.targets(), brush, carriedCoverage->carried());
  afterStroke.reset();
  redraw();
}

void StrokeLife::hide() {
  drawnShown.clear();
  inkedShown.clear();
  if(!strokePreview.isShown())
    return;
  strokePreview.hide();
  afterStroke.reset();
  redraw();
}

void StrokeLife::keepEnded() {
  if(!strokePreview.isFrozen() || drawnShown.empty())
    return;
  Kept k;
  k.set   = strokePreview.stroke()->set;
  k.brush = strokePreview.stroke()->brush;
  k.drawn = std::move(drawnShown);
  k.inked = std::move(inkedShown);
  drawnShown.clear();
  inkedShown.clear();
  // The coverage its compositions carry goes with it; the new stroke takes a spare one.
  k.carried       = std::move(carriedCoverage);
  carriedCoverage = spareCoverage();
  k.after         = std::move(afterStroke);
  afterStroke.reset();
  // Merged strokes are laid in one brush's colours: those of another set or other colours give
  // way (their compositions are on their way).
  if(!kept.empty() && !layAlike(kept.back(), k))
    dropKept(kept.size());
  kept.push_back(std::move(k));
  strokePreview.hide();
  layKept();
}

void StrokeLife::hideKept() {
  if(kept.empty())
    return;
  dropKept(kept.size());
  layKept();
  redraw();
}

bool StrokeLife::layAlike(const Kept& a, const Kept& b) {
  if(a.set != b.set)
    return false;
  for(size_t c = 0; c < std::size(a.brush.enables); ++c) {
    if(a.brush.enables[c] != b.brush.enables[c])
      return false;
    if(a.brush.enables[c] != 0 && !(a.brush.colors[c] == b.brush.colors[c]))
      return false;
  }
  return true;
}

std::unique_ptr<CarriedCoverage> StrokeLife::spareCoverage() {
  if(spare.empty())
    return std::make_unique<CarriedCoverage>();
  std::unique_ptr<CarriedCoverage> c = std::move(spare.back());
  spare.pop_back();
  return c;
}

void StrokeLife::dropKept(size_t count) {
  count = std::min(count, kept.size());
  for(size_t i = 0; i < count; ++i)
    spare.push_back(std::move(kept[i].carried));
  kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(count));
}

void StrokeLife::layKept() {
  if(kept.empty()) {
    strokePreview.hideBefore();
    return;
  }
  const Kept& newest = kept.back();
  if(kept.size() == 1) {
    strokePreview.showBefore(
        Scene3d::Stroke{size_t(newest.set), newest.drawn, newest.brush, newest.carried->carried()});
    return;
  }
  mergeKept();
  // The opacities are in the merged coverage.
  BrushSettings merged = newest.brush;
  merged.opacity       = 1.f;
  strokePreview.showBefore(Scene3d::Stroke{size_t(newest.set), mergedDrawn, merged, mergedCarried});
}

void StrokeLife::mergeKept() {
  const size_t tiles = kept.back().drawn.size();
  mergedHeld.resize(tiles);
  mergedDrawn.resize(tiles);
  mergedCarried.resize(tiles);
  mergeScratch.resize(tiles);
  for(size_t t = 0; t < tiles; ++t) {
    const RenderTarget& shape = kept.back().drawn[t];
    if(shape.isEmpty()) {
      mergedDrawn[t] = RenderTarget();
      continue;
    }
    // Where any of them inked, and where the merge before left anything: the rest of each
    // image stays clear.
    GpuExec::Rect inked;
    for(const Kept& k : kept)
      if(t < k.inked.size())
        inked = inked.united(k.inked[t]);
    GpuExec::Rect clip = t < mergedHeld.size() ? inked.united(mergedHeld[t]) : inked;
    for(RenderTarget* r : {&mergedDrawn[t], &mergedCarried[t], &mergeScratch[t]})
      if(r->isEmpty() || r->w() != shape.w() || r->h() != shape.h() || r->format() != shape.format()) {
        *r = RenderTarget(exec().context().device, shape.format(), shape.w(), shape.h());
        // A new target holds anything until cleared.
        clip = GpuExec::Rect{0, 0, int32_t(shape.w()), int32_t(shape.h())};
      }
    unite(mergedDrawn[t], mergeScratch[t], clip,
          [&](size_t i) { return t < kept[i].drawn.size() ? &kept[i].drawn[t] : nullptr; });
    unite(mergedCarried[t], mergeScratch[t], clip, [&](size_t i) {
      const std::span<const RenderTarget> c = kept[i].carried->carried();
      return t < c.size() ? &c[t] : nullptr;
    });
    mergedHeld[t] = inked;
  }
}

void StrokeLife::unite(RenderTarget& into, RenderTarget& scratch, const GpuExec::Rect& clip,
                       const std::function<const RenderTarget*(size_t)>& layers) {
  GpuExec& e = exec();
  // Within the targets: what the brush reports may reach past their edges.
  const int32_t x0 = std::max(clip.x, 0), y0 = std::max(clip.y, 0);
  const int32_t x1 = std::min(clip.x + clip.w, int32_t(into.w())), y1 = std::min(clip.y + clip.h, int32_t(into.h()));
  if(x1 <= x0 || y1 <= y0)
    return;
  const GpuExec::ClipScope scope(e, GpuExec::Clip{into.w(), into.h(), GpuExec::Rect{x0, y0, x1 - x0, y1 - y0}});
  std::vector<std::pair<const RenderTarget*, float>> laid;
  for(size_t i = 0; i < kept.size(); ++i)
    if(const RenderTarget* l = layers(i); l != nullptr && !l->isEmpty() && l->w() == into.w() && l->h() == into.h())
      laid.emplace_back(l, kept[i].brush.opacity);
  // Each pass reads one target and draws the other; they alternate so that the last lands in
  // `into`. Laying a coverage a at opacity o over u gives u + (1 - u) a o, as the compositor's
  // strokes do one over the other.
  RenderTarget* from = laid.size() % 2 == 0 ? &into : &scratch;
  RenderTarget* to   = from == &into ? &scratch : &into;
  e.clear(*from, {0, 0, 0, 0});
  for(const auto& [layer, opacity] : laid) {
    e.applyMask(*to, from->texture(), layer->texture(), false, opacity, 1.f);
    std::swap(from, to);
  }
}

void StrokeLife::ended() { strokePreview.freeze(); }

void StrokeLife::endedWith(const Paint::DrawnFootprints& drawn) {
  drawnShown.clear();
  inkedShown.clear();
  if(!strokePreview.isFrozen() || drawn.set != strokePreview.stroke()->set)
    return;
  for(const RenderTarget& t : drawn.tiles)
    drawnShown.push_back(t.share());
  inkedShown = drawn.inked;
}

void StrokeLife::stepRequested(std::span<const GpuExec::Rect> changed) {
  if(strokePreview.isShown())
    carriedCoverage->requested(exec(), stroke.targets(), changed);
}

void StrokeLife::posted(const std::shared_ptr<BaseWorker::Job>& job) {
  if(strokePreview.isFrozen() && afterStroke == nullptr)
    afterStroke = job;
  for(Kept& k : kept)
    if(k.after == nullptr)
      k.after = job;
}

void StrokeLife::beforeDelivery(const Scene3d::TextureSets& shown, const ItemContent::ComposedSets* arriving) {
  const auto replaced = [&](size_t set) {
    const ChannelSet* delivered = arriving != nullptr && set < arriving->size() ? (*arriving)[set].get() : nullptr;
    return delivered != (set < shown.size() ? shown[set] : nullptr);
  };
  // The live stroke is laid only beyond what the composition about to be shown carries of it:
  // the stroke as the editor's request read it, or none of it.
  if(const Scene3d::Stroke* s = strokePreview.stroke(); s != nullptr && replaced(s->set)) {
    if(requests.deliversStroke())
      carriedCoverage->delivered(exec());
    else
      carriedCoverage->dropped(exec());
  }
  // The same for the kept strokes, from a job posted before each ended; one posted after carries
  // it whole, and its delivery hides it.
  bool carriedChanged = false;
  for(Kept& k : kept) {
    if(!replaced(k.set) || (k.after != nullptr && requests.pending() == k.after))
      continue;
    carriedChanged = true;
    if(requests.deliversStroke())
      k.carried->delivered(exec());
    else
      k.carried->dropped(exec());
  }
  // A single kept stroke is laid from its own copies; merged ones are merged again.
  if(carriedChanged && kept.size() > 1)
    layKept();
}

void StrokeLife::delivered(const std::shared_ptr<BaseWorker::Job>& job) {
  if(job == nullptr)
    return;
  // The composition now carries the whole stroke the preview showed.
  if(afterStroke != nullptr && job == afterStroke)
    hide();
  // Jobs are delivered in the order they were posted: the strokes kept before that one are
  // carried too.
  for(size_t i = kept.size(); i > 0; --i)
    if(kept[i - 1].after == job) {
      dropKept(i);
      layKept();
      redraw();
      break;
    }
}

void StrokeLife::rehearseAfterOpening() {
  rehearsalDue     = true;
  rehearsalStep    = 0;
  rehearsalStarted = false;
  rehearsalJob.reset();
  // The opening came from input too: the quiet moment counts from it.
  lastInputMs = Tempest::Application::tickCount();
}

void StrokeLife::inputCame() {
  lastInputMs = Tempest::Application::tickCount();
  if(!rehearsalDue || rehearsalStep == 0 || rehearsalStep > canvases.size() * Canvas3dParts)
    return;
  // A view's part not drawn yet would hold the frame this input brings: it comes again later.
  View3d& view = canvases[(rehearsalStep - 1) / Canvas3dParts]->canvasView();
  if(view.isRehearsalDue()) {
    view.withdrawRehearsal();
    --rehearsalStep;
  }
}

void StrokeLife::rehearseLater(uint64_t ms) {
  if(rehearsalRetry.isRunning())
    rehearsalRetry.stop();
  rehearsalRetry.start(std::max<uint64_t>(ms, 1));
}

void StrokeLife::rehearseWhenIdle() {
  static_assert(Canvas3dParts == Canvas3d::RehearsalParts);
  if(!rehearsalDue)
    return;
  // The worker's part was asked for last: the rehearsal ends with it, whatever the window does.
  const size_t canvasParts = canvases.size() * Canvas3dParts;
  if(rehearsalStep > canvasParts) {
    endRehearsalWhenDone();
    return;
  }
  // Behind the composition and the preparation, once the window has shown what they brought. A
  // delivery tries again; the rest ends without one, and is retried.
  if(!host.mayRehearse() || strokePreview.isShown())
    return;
  const uint64_t now   = Tempest::Application::tickCount();
  const uint64_t quiet = now - std::min(now, lastInputMs);
  if(quiet < QuietMs) {
    rehearseLater(QuietMs - quiet);
    return;
  }
  if(!stroke.pipelinesReady(queue) || queue.windowHasFramesDue(exec()) || !exec().context().device.isIdle()) {
    rehearseLater(RehearsalRetryMs);
    return;
  }
  // The pipelines were made after the composition was delivered.
  if(stroke.targets().empty())
    host.prepareNextStroke();
  if(stroke.targets().empty())
    return;
  if(!rehearsalStarted) {
    rehearsalStarted = true;
    Tempest::Log::d("rehearsing a stroke's steps");
  }
  // A view's part is drawn in a frame of its own; the next part waits for it.
  if(rehearsalStep > 0 && rehearsalStep <= canvasParts &&
     canvases[(rehearsalStep - 1) / Canvas3dParts]->canvasView().isRehearsalDue()) {
    rehearseLater(RehearsalRetryMs);
    return;
  }
  if(rehearsalStep < canvasParts) {
    Canvas3d&  c    = *canvases[rehearsalStep / Canvas3dParts];
    const auto part = Canvas3d::RehearsalPart(rehearsalStep % Canvas3dParts);
    // A canvas with nothing to draw on (no mesh, targets or composition) has no part to rehearse.
    rehearsalStep = c.rehearseStroke(part) ? rehearsalStep + 1 : (rehearsalStep / Canvas3dParts + 1) * Canvas3dParts;
    rehearseLater(RehearsalRetryMs);
    return;
  }
  // What a stroke's steps draw beyond the canvases: its blend with the painted effect's images
  // on this thread, and on the worker, behind what the window asked of it, their passes there.
  rehearsalJob = queue.rehearseStroke(host.nextStrokeRequest());
  ++rehearsalStep;
  endRehearsalWhenDone();
}

void StrokeLife::endRehearsalWhenDone() {
  if(!queue.isDone(rehearsalJob)) {
    rehearseLater(RehearsalRetryMs);
    return;
  }
  // The work nobody asked for is over: measurements of the window start after this line.
  rehearsalDue = false;
  rehearsalJob.reset();
  Tempest::Log::d("a stroke's steps rehearsed");
}

void StrokeLife::tellOtherSet(const std::string& setName, Tempest::Widget& owner) {
  tellAfterRelease(owner, "This part of the mesh belongs to texture set \"" + setName + "\"");
}
