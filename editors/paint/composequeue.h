#pragma once

#include "app/foundation/projectitem.h"
#include "gpu/rendertarget.h"
#include "jobs/baseworker.h"
#include "jobs/paintworker.h"
#include "paint/brushsettings.h"
#include "paint/effectaddress.h"

#include <memory>
#include <vector>

class GpuExec;
class SaveJob;
class TextureSetResizeJob;
namespace Paint {
class TextureSetResize;
}

// Where the paint-mesh editor sends its compose requests and how it learns that one has ended:
// the paint worker. A queue whose jobs end when the caller says so stands in for it where the
// editor's protocol is checked on its own.
class ComposeQueue {
  public:
    struct Request {
        ProjectItem          item;
        Paint::EffectAddress address;
        BrushSettings        brush;
        // The live stroke, one target per UV tile; empty outside a stroke.
        const std::vector<RenderTarget>* strokes     = nullptr;
        bool                             incremental = false;
        // The UI thread's pass runner, on which the live stroke is blended.
        GpuExec* exec = nullptr;
        // What the live stroke's drawings changed since its previous request.
        PaintWorker::StrokeProgress progress;
        // Without a stroke: the composition also prepares the next stroke on the request's effect
        // with its brush, as prepareStroke would after it (PaintWorker::postCompose).
        bool prepareNext = false;
    };

    ComposeQueue()                               = default;
    ComposeQueue(const ComposeQueue&)            = delete;
    ComposeQueue& operator=(const ComposeQueue&) = delete;
    virtual ~ComposeQueue()                      = default;

    // The posted job, or null when nothing could be posted (the mesh is not loaded yet).
    virtual std::shared_ptr<BaseWorker::Job> post(const Request& request);
    // Posts a save of the item's document (SaveJob); null when there is no worker to run it.
    virtual std::shared_ptr<SaveJob> postSave(const ProjectItem& item);
    // Posts the replay of new texture-set sizes (TextureSetResizeJob); null without a worker.
    virtual std::shared_ptr<TextureSetResizeJob> postResize(const ProjectItem&                              item,
                                                            const std::shared_ptr<Paint::TextureSetResize>& resize);
    // Between strokes: makes what the next stroke on the request's effect, with its brush, needs
    // before its first step, on the request's exec (the blend of its targets) and the worker (the
    // set composed with it, which delivers nothing). The job, or null when none was posted.
    virtual std::shared_ptr<BaseWorker::Job> prepareStroke(const Request& request);
    // When a document opens: makes the pipelines of a stroke's first passes on the worker. The
    // job, or null when none was posted.
    virtual std::shared_ptr<BaseWorker::Job> buildStrokePipelines();
    // Once the window is idle after a document opened: draws into small targets nobody sees what
    // the steps of a stroke on the request's effect draw beyond the canvases, its blend on the
    // request's exec and its passes on the worker (PaintWorker::rehearseStroke). The worker's
    // job, or null when none was posted.
    virtual std::shared_ptr<BaseWorker::Job> rehearseStroke(const Request& request);
    // True for null.
    virtual bool isDone(const std::shared_ptr<BaseWorker::Job>& job) const;
    // Whether the window still has a frame to draw (a 3D view waits for one) or one drawn but
    // not yet presented; never waits. A stroke's step posted meanwhile would go to the GPU's
    // one queue ahead of that frame, and the user would see the stroke only after the step.
    virtual bool windowHasFramesDue(GpuExec& exec) const;
};
