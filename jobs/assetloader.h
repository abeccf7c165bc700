#pragma once

#include "app/foundation/assetkind.h"
#include "gpu/gpucontext.h"
#include "jobs/baseworker.h"
#include "platform/core/signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The worker that reads item files: each load request names an item, and the loader reads
// its file by the item's kind into a complete ItemContent that the UI thread applies. It
// keeps nothing between requests: the item's status and reload flag decide whether a request
// reads anything.
class AssetLoader : public BaseWorker {
  public:
    // Images, environments and painted targets are made on the context's device; the context
    // must outlive the loader.
    AssetLoader(const GpuContext& context, std::function<void()> resultReady);
    ~AssetLoader() override;

    // Any thread: queues a load of the item on the loader instance (nothing without one); a
    // request for an item already queued is ignored.
    static void post(const std::shared_ptr<ItemStorage>& item);
    // The loader instance's delivery generation; 0 without one.
    static uint32_t generation();

    // UI thread: the base delivery; emits changed when it applied anything.
    int64_t deliverResults() override;

    Tempest::Signal<void()> changed;

  protected:
    void processRequest(const std::shared_ptr<ItemStorage>& item, Result& result) override;

  private:
    // Reads the file of an item of that kind into c; the status stays Failed for kinds
    // without a file format.
    void read(AssetKind kind, const std::string& utf8, ItemContent& c);

    const GpuContext& context;
};
