#include "editors/paint/strokelife.h"

#include "editors/paint/canvas3d.h"
#include "editors/paint/composerequests.h"
#include "editors/paint/strokepreparation.h"
#include "paint/painteffect.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "ui/window/questionbox.h"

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

void StrokeLife::targetsPrepared() { carriedCoverage.restart(exec(), stroke.targets()); }

void StrokeLife::show(uint64_t set, const BrushSettings& brush) {
  strokePreview.show(set, stroke.targets(), brush, carriedCoverage.carried());
  afterStroke.reset();
  redraw();
}

void StrokeLife::hide() {
  drawnShown.clear();
  if(!strokePreview.isShown())
    return;
  strokePreview.hide();
  afterStroke.reset();
  redraw();
}

void StrokeLife::keepEnded() {
  if(!strokePreview.isFrozen() || drawnShown.empty())
    return;
  // One stroke is kept: one before it still shown gives way (its composition is on its way).
  hideKept();
  drawnBefore = std::move(drawnShown);
  drawnShown.clear();
  // The coverage its composition carries goes with it; the new stroke takes the other copies.
  std::swap(carriedCoverage, carriedBefore);
  strokePreview.keepBefore(drawnBefore, carriedBefore.carried());
  afterStrokeBefore = std::move(afterStroke);
  afterStroke.reset();
}

void StrokeLife::hideKept() {
  afterStrokeBefore.reset();
  if(!strokePreview.isBeforeShown())
    return;
  strokePreview.hideBefore();
  drawnBefore.clear();
  redraw();
}

void StrokeLife::ended() { strokePreview.freeze(); }

void StrokeLife::endedWith(const Paint::DrawnFootprints& drawn) {
  drawnShown.clear();
  if(strokePreview.isFrozen() && drawn.set == strokePreview.stroke()->set)
    for(const RenderTarget& t : drawn.tiles)
      drawnShown.push_back(t.share());
}

void StrokeLife::stepRequested(std::span<const GpuExec::Rect> changed) {
  if(strokePreview.isShown())
    carriedCoverage.requested(exec(), stroke.targets(), changed);
}

void StrokeLife::posted(const std::shared_ptr<BaseWorker::Job>& job) {
  if(strokePreview.isFrozen() && afterStroke == nullptr)
    afterStroke = job;
  if(strokePreview.isBeforeShown() && afterStrokeBefore == nullptr)
    afterStrokeBefore = job;
}

void StrokeLife::beforeDelivery(const Scene3d::TextureSets& shown, const ItemContent::ComposedSets* arriving) {
  const auto replaced = [&](const Scene3d::Stroke& s) {
    const ChannelSet* delivered = arriving != nullptr && s.set < arriving->size() ? (*arriving)[s.set].get() : nullptr;
    return delivered != (s.set < shown.size() ? shown[s.set] : nullptr);
  };
  // The live stroke is laid only beyond what the composition about to be shown carries of it:
  // the stroke as the editor's request read it, or none of it.
  if(const Scene3d::Stroke* s = strokePreview.stroke(); s != nullptr && replaced(*s)) {
    if(requests.deliversStroke())
      carriedCoverage.delivered(exec());
    else
      carriedCoverage.dropped(exec());
  }
  // The same for the stroke before, from a job posted before it ended; one posted after carries
  // it whole, and its delivery hides it.
  const Scene3d::Stroke* before = strokePreview.strokeBefore();
  if(before == nullptr || !replaced(*before) ||
     (afterStrokeBefore != nullptr && requests.pending() == afterStrokeBefore))
    return;
  if(requests.deliversStroke())
    carriedBefore.delivered(exec());
  else
    carriedBefore.dropped(exec());
}

void StrokeLife::delivered(const std::shared_ptr<BaseWorker::Job>& job) {
  if(job == nullptr)
    return;
  // The composition now carries the whole stroke the preview showed.
  if(afterStroke != nullptr && job == afterStroke)
    hide();
  if(afterStrokeBefore != nullptr && job == afterStrokeBefore)
    hideKept();
}

void StrokeLife::rehearseWhenIdle() {
  if(!rehearsalDue)
    return;
  // Behind the composition and the preparation, once the window has shown what they brought. A
  // delivery tries again; only the window's frames and the pipelines end without one.
  if(!host.mayRehearse() || strokePreview.isShown())
    return;
  if(!stroke.pipelinesReady(queue) || queue.windowHasFramesDue(exec())) {
    if(!rehearsalRetry.isRunning())
      rehearsalRetry.start(RehearsalRetryMs);
    return;
  }
  // The pipelines were made after the composition was delivered.
  if(stroke.targets().empty())
    host.prepareNextStroke();
  if(stroke.targets().empty())
    return;
  for(Canvas3d* c : canvases)
    rehearsalDue &= !c->rehearseStroke();
  if(rehearsalDue)
    return;
  // What a stroke's steps draw beyond the canvases: its blend with the painted effect's images
  // on this thread, and on the worker, behind what the window asked of it, their passes there.
  queue.rehearseStroke(host.nextStrokeRequest());
}

void StrokeLife::tellOtherSet(const std::string& setName, Tempest::Widget& owner) {
  const std::string text = "This part of the mesh belongs to texture set \"" + setName + "\"";
  Tempest::Log::i(text);
  // After the release that ended the stroke, not inside it: the box takes the pointer.
  Tempest::Application::post([text, alive = Tempest::WidgetRef(&owner)] {
    if(alive)
      QuestionBox::ask(text, QuestionBox::Ok);
  });
}
