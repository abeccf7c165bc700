#pragma once

#include "gpu/gpucontext.h"
#include "gpu/gpuexec.h"
#include "jobs/baseworker.h"
#include "paint/meshmaps.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Paint {
class PaintMesh;
}

// The worker that bakes mesh maps of paint meshes on its own thread and pass runner: one map
// kind of one UV tile of one texture set per job. A finished map reaches the item's maps when
// the UI thread delivers it, which also wakes the jobs parked waiting for it. While a bake
// runs, status() tells what is being baked and how far it has got.
class BakeWorker : public BaseWorker {
  public:
    class BakeJob : public BaseWorker::Job {
      public:
        BakeJob(BakeWorker& worker, std::shared_ptr<ItemStorage> item, uint64_t set, uint64_t tile, uint8_t kind);
        void run(Result& result) override;
        // Same item, texture set, tile and map kind.
        bool isSameTarget(const Job& other) const override;

      private:
        BakeWorker&                  worker;
        std::shared_ptr<ItemStorage> item;
        uint64_t                     set;
        uint64_t                     tile;
        uint8_t                      kind;
        friend class BakeWorker;
    };

    // What is being baked; no kind and no item between bakes.
    struct Status {
        std::weak_ptr<ItemStorage> item;
        uint64_t                   set      = 0;
        uint64_t                   tile     = 0;
        uint8_t                    kind     = Paint::MeshMaps::None;
        float                      progress = 0.f; // of the running ambient bake, 0 to 1
    };

    // The pass runner works on the context's device, which must outlive the worker. repaint
    // runs on the worker thread once at the start of every bake (the window redraws the
    // canvas with its baking overlay).
    BakeWorker(const GpuContext& context, std::function<void()> resultReady, std::function<void()> repaint = {});
    ~BakeWorker() override;

    // Any thread: queues a bake on the baker instance and returns the job, or the equal one
    // already queued; null without a baker.
    static std::shared_ptr<Job> post(const std::shared_ptr<ItemStorage>& item, uint64_t set, uint64_t tile,
                                     uint8_t kind);
    // The baker instance's delivery generation; 0 without one.
    static uint32_t generation();

    // Any thread.
    Status status() const;

  private:
    enum class Outcome { Baked, AlreadyPresent, Invalid };
    // Inside the item's read visit, on the worker thread; the document changes only by the
    // mesh's tree, built on the first traced bake.
    Outcome bakeTile(const BakeJob& job, Paint::PaintMesh& mesh, const Paint::MeshMaps& maps, Paint::MeshMaps& baked);
    void    setIdle();

    GpuExec               exec;
    std::function<void()> repaint;
    mutable std::mutex    statusMutex;
    Status                current;
    std::atomic<float>    progress{0.f};
};
