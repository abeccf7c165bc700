/*
 * Saves one item off the posting thread: post hands a job to the paint worker, and run saves
 * through a ProjectItem handle, leaving the success flag and the report in the job.
 */
#include "jobs/savejob.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/projectitem.h"
#include "jobs/paintworker.h"

SaveJob::SaveJob(std::shared_ptr<ItemStorage> item) : item(std::move(item)) {}

void SaveJob::run(BaseWorker::Result& result) {
  // Nothing reaches the item: the poster reads the outcome from the job.
  const ProjectItem handle(item, -1, -1);
  // saveSafe fills outcome before written is set.
  written.store(handle.saveSafe(&outcome));
  result.content.status.store(ItemContent::NothingToDeliver);
}

bool SaveJob::isSameTarget(const Job& other) const { return &other == this; }

std::shared_ptr<SaveJob> SaveJob::post(const std::shared_ptr<ItemStorage>& item) {
  PaintWorker* worker = PaintWorker::instance();
  if(worker == nullptr || item == nullptr)
    return nullptr;
  return std::static_pointer_cast<SaveJob>(worker->postJob(new SaveJob(item)));
}
