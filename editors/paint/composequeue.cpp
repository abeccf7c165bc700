/*
 * Passes the editor's requests on to the paint worker and the save and resize jobs, keeping no
 * state of its own. The caller holds the returned job and asks isDone() about it.
 */
#include "editors/paint/composequeue.h"

#include "gpu/gpuexec.h"
#include "jobs/paintworker.h"
#include "jobs/savejob.h"
#include "jobs/texturesetresizejob.h"
#include "ui/widgets/view3d.h"

std::shared_ptr<BaseWorker::Job> ComposeQueue::post(const Request& r) {
  // Stands in for a null stroke list; being static, it outlives the call, and binding to it copies
  // no vector.
  static const std::vector<RenderTarget> none;
  return PaintWorker::postCompose(r.item, r.address, r.brush, r.strokes != nullptr ? *r.strokes : none, r.incremental,
                                  r.exec, &r.progress, r.prepareNext);
}

std::shared_ptr<SaveJob> ComposeQueue::postSave(const ProjectItem& item) { return SaveJob::post(item.storage()); }

std::shared_ptr<BaseWorker::Job> ComposeQueue::prepareStroke(const Request& r) {
  // The stroke's blend needs the caller's pass runner, so a request without one posts nothing.
  return r.exec != nullptr ? PaintWorker::prepareStroke(*r.exec, r.item, r.address, r.brush) : nullptr;
}

std::shared_ptr<BaseWorker::Job> ComposeQueue::buildStrokePipelines() { return PaintWorker::postStrokePipelines(); }

std::shared_ptr<BaseWorker::Job> ComposeQueue::rehearseStroke(const Request& r) {
  return r.exec != nullptr ? PaintWorker::rehearseStroke(*r.exec, r.item, r.address) : nullptr;
}

std::shared_ptr<TextureSetResizeJob> ComposeQueue::postResize(const ProjectItem&                              item,
                                                              const std::shared_ptr<Paint::TextureSetResize>& resize) {
  return TextureSetResizeJob::post(item.storage(), resize);
}

bool ComposeQueue::isDone(const std::shared_ptr<BaseWorker::Job>& job) const { return BaseWorker::Job::isDone(job); }

bool ComposeQueue::windowHasFramesDue(GpuExec& exec) const {
  // The device is asked only when no view waits for a frame; the 0 makes it a poll.
  return View3d::anyDirty() || !exec.context().device.waitFramesPresented(0);
}
