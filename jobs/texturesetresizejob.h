#pragma once

#include "jobs/baseworker.h"

#include <atomic>
#include <memory>

class GpuContext;
class ItemStorage;
namespace Paint {
class TextureSetResize;
}

// Redraws a paint mesh's painted effects at new texture-set sizes on the paint worker's thread
// (Paint::TextureSetResize::replay), reading the document under the item's shared lock. The
// passes go to the GPU's queue one at a time, so that the window's frames go on meanwhile. The
// poster learns the end from isDone and then applies the resize on its own thread; replayed()
// tells whether the replay ran (the document was loaded). Resize jobs are never merged.
class TextureSetResizeJob : public BaseWorker::Job {
  public:
    // The passes run on `context`, the worker's.
    TextureSetResizeJob(std::shared_ptr<ItemStorage> item, std::shared_ptr<Paint::TextureSetResize> resize,
                        const GpuContext& context);

    void run(BaseWorker::Result& result) override;
    // Only the job itself.
    bool isSameTarget(const Job& other) const override;
    bool replayed() const { return ran.load(); }

    // Posts the replay to the paint worker; null without one.
    static std::shared_ptr<TextureSetResizeJob> post(const std::shared_ptr<ItemStorage>&             item,
                                                     const std::shared_ptr<Paint::TextureSetResize>& resize);

  private:
    std::shared_ptr<ItemStorage>             item;
    std::shared_ptr<Paint::TextureSetResize> resize;
    const GpuContext&                        context;
    std::atomic<bool>                        ran{false};
};
