#pragma once

#include "jobs/baseworker.h"
#include "platform/core/signal.h"
#include "platform/gfx/device.h"

#include <functional>
#include <memory>

// The worker that reads item files: each load request names an item, and the loader reads
// its file by the item's kind into a complete ItemContent that the UI thread applies. It
// keeps nothing between requests: the item's status and reload flag decide whether a request
// reads anything.
class AssetLoader : public BaseWorker {
  public:
    // Images are made into textures on `device`, which must outlive the loader.
    AssetLoader(Tempest::Device& device, std::function<void()> resultReady);
    ~AssetLoader() override;

    // Any thread: queues a load of the item on the loader instance (nothing without one); a
    // request for an item already queued is ignored.
    static void     post(const std::shared_ptr<ItemStorage>& item);
    // The loader instance's delivery generation; 0 without one.
    static uint32_t generation();

    // UI thread: the base delivery; emits changed when it applied anything.
    int64_t deliverResults() override;

    Tempest::Signal<void()> changed;

  protected:
    void processRequest(const std::shared_ptr<ItemStorage>& item, Result& result) override;

  private:
    Tempest::Device& device;
};
