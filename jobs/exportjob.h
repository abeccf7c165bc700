#pragma once

#include "gpu/channelset.h"
#include "jobs/paintworker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ItemStorage;

// Composes one item for export on the paint worker's thread: every used texture set of a
// paint mesh dilated by ExportDilation, or a node graph compiled privately at its export size
// and evaluated on the preview mesh. The export's thread watches BaseWorker::Job::isDone rather
// than waiting the job out, so that a cancelled export stops at once; once the job is done it
// reads status() and the composed sets. Export jobs are never merged.
class PaintWorker::ExportJob : public BaseWorker::Job {
  public:
    // Wide enough that mip levels of the exported maps do not pull the background in.
    static constexpr uint32_t ExportDilation = 64;

    explicit ExportJob(std::shared_ptr<ItemStorage> item);

    void run(Result& result) override;
    // The composed sets (the type number of std::vector<ChannelSet>), else null.
    void* outputFor(int32_t contentTypeId) override;
    // Only the job itself.
    bool isSameTarget(const Job& other) const override;

    // The status of the last run: ItemContent::NothingToDeliver when the composition
    // succeeded, DiscardResult when it failed, TryAgainResult while it waits for an input.
    // Read it after the job is done.
    int32_t status() const { return finalStatus.load(); }
    // One ChannelSet per texture set (a paint mesh) or exactly one (a node material).
    const std::vector<ChannelSet>& composedSets() const { return composed; }

  private:
    int32_t runPaintMesh(PaintWorker& worker);
    int32_t runNodeGraph(PaintWorker& worker);

    std::shared_ptr<ItemStorage> item;
    std::vector<ChannelSet>      composed;
    std::atomic<int32_t>         finalStatus;
};
