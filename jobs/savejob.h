#pragma once

#include "app/foundation/projectitem.h"
#include "jobs/baseworker.h"

#include <atomic>
#include <memory>
#include <string>

class ItemStorage;

// Writes one item's document to its file on a worker's thread. A paint mesh's painted images
// are read back from the GPU for the file, which waits for everything queued before: on the UI
// thread that wait would last as long as the work other threads queued. The job reads the
// document under the item's shared lock, as a composition does; the poster learns its end from
// isDone and then reads saved() and report(). Save jobs are never merged.
class SaveJob : public BaseWorker::Job {
  public:
    explicit SaveJob(std::shared_ptr<ItemStorage> item);

    void run(BaseWorker::Result& result) override;
    // Only the job itself.
    bool isSameTarget(const Job& other) const override;

    // Whether the file was written; valid once the job is done.
    bool saved() const { return written.load(); }
    // Why it was not, as ProjectItem::saveSafe tells it.
    const ProjectItem::SaveReport& report() const { return outcome; }

    // Posts a save of the item to the paint worker; null without one.
    static std::shared_ptr<SaveJob> post(const std::shared_ptr<ItemStorage>& item);

  private:
    std::shared_ptr<ItemStorage> item;
    std::atomic<bool>            written{false};
    ProjectItem::SaveReport      outcome;
};
