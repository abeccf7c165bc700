#pragma once

#include "app/foundation/backgroundworkers.h"
#include "compiler/resultcache.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"

#include <cstdint>
#include <functional>
#include <memory>

class AssetLoader;
class BakeWorker;
class BaseWorker;
class CompillerWorker;
class PaintWorker;

// The four worker threads the program runs, with what they share: the render-target pool
// (whose out-of-memory recovery empties the result cache), the result cache and the
// solid-colour table. Built on the UI thread before the workspace takes it over; the loader,
// baker, compiler and painter start in that order, and stop and go in the reverse order of
// their consumers: the painter first, then the compiler, the baker and the loader.
class BackgroundWorkerSet : public BackgroundWorkers {
  public:
    // The context must outlive the set; the compiler makes the pipelines of qualifying graphs
    // on its device.
    // repaint: called from the baker's thread when it starts a map (any thread may call it).
    explicit BackgroundWorkerSet(const GpuContext& context, std::function<void()> repaint = {});
    ~BackgroundWorkerSet() override;

    void   postLoad(const ProjectItem& item) override;
    void   postCompile(const ProjectItem& item) override;
    void   postMaterial(const ProjectItem& item) override;
    size_t deliverResults(Worker w) override;
    size_t deliver(Worker w) override;
    void   stop(Worker w) override;

    BaseWorker& worker(Worker w) const;

  private:
    BaseWorker* find(Worker w) const;
    void        stopAll();

    RenderTargetPool                 pool;
    ResultCache                      cache;
    std::unique_ptr<AssetLoader>     loader;
    std::unique_ptr<BakeWorker>      baker;
    std::unique_ptr<CompillerWorker> compiler;
    std::unique_ptr<PaintWorker>     painter;
    bool                             stopped[WorkerCount] = {};
};
