/*
 * Tracks one composition from waiting level to posted job to delivery. Callers check isDue()
 * before post(), which replaces the job in flight without looking at it. deliversStroke() has to
 * be asked before takeDelivered(), which empties that slot.
 */
#include "editors/paint/composerequests.h"

#include "app/foundation/contenttypeid.h"
#include "gpu/previewset.h"

#include <algorithm>

// Never lowers the level: Incremental after Full stays Full.
void ComposeRequests::raise(ComposeLevel level) { waiting = std::max(waiting, level); }

bool ComposeRequests::isComposing() const { return inFlight != nullptr && !queue.isDone(inFlight); }

std::shared_ptr<BaseWorker::Job> ComposeRequests::post(ComposeQueue::Request request, bool stroke) {
  request.incremental = waiting == ComposeLevel::Incremental;
  inFlight            = queue.post(request);
  carriesStroke       = stroke && inFlight != nullptr;
  // On null the level stays raised, so isDue() remains true and the request can be posted again.
  if(inFlight != nullptr) {
    waiting     = ComposeLevel::None;
    lastAddress = request.address;
  }
  return inFlight;
}

bool ComposeRequests::deliversStroke() const { return inFlight != nullptr && carriesStroke && queue.isDone(inFlight); }

std::shared_ptr<BaseWorker::Job> ComposeRequests::takeDelivered() {
  if(inFlight == nullptr || !queue.isDone(inFlight))
    return nullptr;
  std::shared_ptr<BaseWorker::Job> delivered = std::move(inFlight);
  inFlight.reset();
  // A step of a stroke made no thumbnails: the job that made the shown ones stays.
  if(delivered->outputFor(contentTypeId<PreviewSet>()) != nullptr)
    withThumbnails = delivered;
  return delivered;
}
