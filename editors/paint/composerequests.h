#pragma once

#include "editors/paint/composelevel.h"
#include "editors/paint/composequeue.h"
#include "jobs/baseworker.h"
#include "paint/effectaddress.h"

#include <memory>

// The paint-mesh editor's compositions on the paint worker, one job at a time: the requests made
// while a job runs collapse into one level (incremental: the current set; full: every set),
// posted once it is done. It keeps the job in flight, the effect it was asked for with and the
// last job that made the layer thumbnails.
class ComposeRequests {
  public:
    explicit ComposeRequests(ComposeQueue& queue) : queue(queue) {}

    // Raises the waiting request to `level`.
    void         raise(ComposeLevel level);
    ComposeLevel level() const { return waiting; }
    // Whether a posted job has not ended yet.
    bool isComposing() const;
    // Whether a request waits or a job runs.
    bool isBusy() const { return waiting != ComposeLevel::None || isComposing(); }
    // Whether the waiting request can be posted: nothing runs.
    bool isDue() const { return waiting != ComposeLevel::None && !isComposing(); }
    // Posts the waiting request as `request` (its level set here); the job, or null when nothing
    // could be posted (the mesh is loading), which leaves the request waiting for the next
    // delivery. `carriesStroke`: the request has the stroke in progress blended in.
    std::shared_ptr<BaseWorker::Job> post(ComposeQueue::Request request, bool carriesStroke);

    // Whether the job in flight has ended and was asked for with the stroke in progress blended
    // in: the composition about to be shown carries the stroke as that request read it.
    bool deliversStroke() const;
    // The job that was in flight, once it has ended (else null); no longer in flight. When it made
    // layer thumbnails (a stroke's step makes none), it is the job that shows them from now on.
    std::shared_ptr<BaseWorker::Job> takeDelivered();
    // The last job that made layer thumbnails, or null.
    const std::shared_ptr<BaseWorker::Job>& thumbnailJob() const { return withThumbnails; }

    const std::shared_ptr<BaseWorker::Job>& pending() const { return inFlight; }
    // The effect the last composition was asked for with: the worker keeps the composite below
    // its layer, from which the next stroke on it starts.
    const Paint::EffectAddress& composedFor() const { return lastAddress; }

  private:
    ComposeQueue&                    queue;
    ComposeLevel                     waiting = ComposeLevel::None;
    std::shared_ptr<BaseWorker::Job> inFlight;
    // Whether the job in flight was asked for with the stroke in progress blended in.
    bool                             carriesStroke = false;
    Paint::EffectAddress             lastAddress;
    std::shared_ptr<BaseWorker::Job> withThumbnails;
};
