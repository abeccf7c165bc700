#include "jobs/baseworker.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "platform/core/errors.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

std::atomic<BaseWorker*> instances[BackgroundWorkers::WorkerCount] = {};

// The status an exception out of a job (request false) or a load request stands for. Call
// from a catch block.
int32_t statusOfCurrentException(bool request) {
  try {
    throw;
  } catch(const std::system_error& e) {
    const auto& cat  = e.code().category();
    const int   code = e.code().value();
    if(&cat == &Tempest::GraphicsErrCategory::instance()) {
      if(code == int(Tempest::GraphicsErrc::OutOfVideoMemory))
        return ItemContent::OutOfGpuMemory;
      if(code == int(Tempest::GraphicsErrc::OutOfHostMemory))
        return ItemContent::OutOfMemory;
    } else if(&cat == &Tempest::SystemErrCategory::instance()) {
      if(code == int(Tempest::SystemErrc::DiskError))
        return ItemContent::DiskError;
      // A file read while still being written: a request reads it again.
      if(code == int(Tempest::SystemErrc::TryAgain))
        return request ? int32_t(ItemContent::TryAgainResult) : int32_t(ItemContent::Failed);
    }
    return ItemContent::Failed;
  } catch(const std::bad_alloc&) {
    return ItemContent::OutOfMemory;
  } catch(...) {
    return ItemContent::Failed;
  }
}

// What an exception says, for the user. Call from a catch block.
std::string messageOfCurrentException() {
  try {
    throw;
  } catch(const std::exception& e) {
    return e.what();
  } catch(...) {
    return "unknown error";
  }
}

}

BaseWorker::Result::Result() { content.status.store(ItemContent::Failed); }

void* BaseWorker::Job::outputFor(int32_t) { return nullptr; }

bool BaseWorker::Job::isDone(const std::shared_ptr<Job>& job) { return job == nullptr || job->done.load() != 0; }

void BaseWorker::Job::finish() {
  done.store(1);
  // A wait on the UI thread sleeps until the next wake.
  ItemRegistry::wake();
}

void BaseWorker::Job::waitDone(const std::shared_ptr<Job>& job) {
  if(job == nullptr)
    return;
  const std::shared_ptr<Job> hold = job;
  ItemRegistry::waitUntil([&] { return hold->done.load() != 0; });
}

BaseWorker::BaseWorker(BackgroundWorkers::Worker kind, std::function<void()> resultReady)
  : workerKind(kind), announce(std::move(resultReady)) {
  requests.reserve(16);
  pending.reserve(16);
  delivering.reserve(16);
  thread = std::thread([this] { threadMain(); });
}

void BaseWorker::registerInstance() { instances[workerKind].store(this); }

BaseWorker::~BaseWorker() {
  BaseWorker* self = this;
  instances[workerKind].compare_exchange_strong(self, nullptr);
  // Subclasses stop first, before their own members go; this only catches a direct owner.
  if(!stopFlag.load())
    stop();
}

BaseWorker* BaseWorker::instance(BackgroundWorkers::Worker kind) { return instances[kind].load(); }

uint32_t BaseWorker::generationOf(BackgroundWorkers::Worker kind) {
  const BaseWorker* w = instances[kind].load();
  return w == nullptr ? 0 : w->generation();
}

void BaseWorker::stop() {
  {
    // Set under the queue mutex, so that the thread either sees it before it waits or is
    // already waiting when the notification comes.
    std::lock_guard<std::mutex> guard(queueMutex);
    if(stopFlag.load())
      return;
    stopFlag.store(true);
  }
  queueCv.notify_all();
  thread.join();
  std::lock_guard<std::mutex> guard(queueMutex);
  for(const Request& request : requests)
    if(auto item = request.item.lock())
      item->clearLoadQueued();
  requests.clear();
}

std::shared_ptr<BaseWorker::Job> BaseWorker::postJob(Job* job) {
  std::unique_ptr<Job>        owned(job);
  std::lock_guard<std::mutex> guard(queueMutex);
  for(const auto& queued : jobs)
    if(queued->isSameTarget(*owned))
      return queued;
  std::shared_ptr<Job> added(std::move(owned));
  jobs.push_back(added);
  ++posted;
  queueCv.notify_one();
  return added;
}

bool BaseWorker::withdraw(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard<std::mutex> guard(queueMutex);
    const auto                  at = std::find(jobs.begin(), jobs.end(), job);
    if(job == nullptr || at == jobs.end())
      return false;
    jobs.erase(at);
  }
  job->finish();
  return true;
}

void BaseWorker::postRequest(const std::shared_ptr<ItemStorage>& item) {
  if(item == nullptr)
    return;
  std::lock_guard<std::mutex> guard(queueMutex);
  // A stopped worker never takes the request, and its mark would keep the next loader away.
  if(stopFlag.load() || !item->markLoadQueued())
    return;
  requests.push_back(Request{item, 0});
  ++posted;
  queueCv.notify_one();
}

uint32_t BaseWorker::producerDeliveries() {
  return generationOf(BackgroundWorkers::Loader) + generationOf(BackgroundWorkers::Compiler) +
         generationOf(BackgroundWorkers::Baker);
}

void BaseWorker::wakeAll() {
  // Deliveries and worker destruction both happen on the UI thread, so the instances stay.
  for(auto& slot : instances) {
    BaseWorker* w = slot.load();
    if(w == nullptr)
      continue;
    // Taking the mutex orders this after a sleeping thread's last look at the generations.
    { std::lock_guard<std::mutex> guard(w->queueMutex); }
    w->queueCv.notify_all();
  }
}

void BaseWorker::processRequest(const std::shared_ptr<ItemStorage>&, Result&) {}

void BaseWorker::onDelivered(const std::shared_ptr<ItemStorage>&) {}

void BaseWorker::threadMain() {
  Cycle    last;
  uint64_t seenPosts      = 0;
  uint32_t seenDeliveries = 0;
  while(!stopFlag.load()) {
    std::vector<Request>              takenRequests;
    std::vector<std::shared_ptr<Job>> takenJobs;
    {
      std::unique_lock<std::mutex> guard(queueMutex);
      // Nothing moved in the last cycle: what is queued waits for new work or a delivery
      // (parked jobs), or for time to pass (a file still being written).
      const auto woken = [&] {
        return stopFlag.load() || posted != seenPosts || producerDeliveries() != seenDeliveries;
      };
      if(requests.empty() && jobs.empty())
        queueCv.wait(guard, [&] { return stopFlag.load() || !requests.empty() || !jobs.empty(); });
      else if(!last.progressed && last.retrying)
        queueCv.wait_for(guard, RetryDelay, woken);
      else if(!last.progressed) {
        asleepOnParkedJobs.store(true);
        queueCv.wait(guard, woken);
        asleepOnParkedJobs.store(false);
      }
      if(stopFlag.load())
        break;
      seenPosts = posted;
      takenRequests.swap(requests);
      takenJobs.swap(jobs);
      requests.reserve(16);
    }
    // Read before the jobs look at the generations: a delivery while they run wakes the next wait.
    seenDeliveries = producerDeliveries();
    last           = Cycle();
    runRequests(takenRequests, last);
    runJobs(takenJobs, last);
  }
}

void BaseWorker::runRequests(std::vector<Request>& taken, Cycle& cycle) {
  bool queued = false;
  for(const auto& request : taken) {
    std::shared_ptr<ItemStorage> item = request.item.lock();
    if(item == nullptr)
      continue;
    item->clearLoadQueued();
    Result r;
    r.item     = item;
    r.fromLoad = true;
    try {
      processRequest(item, r);
    } catch(...) {
      r.content.status.store(statusOfCurrentException(true));
      r.loadError = messageOfCurrentException();
    }
    if(r.content.status.load() == ItemContent::TryAgainResult) {
      if(request.retries < MaxRequestRetries) {
        // A request posted during the read already stands for the retry.
        if(item->markLoadQueued()) {
          std::lock_guard<std::mutex> guard(queueMutex);
          requests.push_back(Request{item, request.retries + 1});
        }
        cycle.retrying = true;
        continue;
      }
      // Still being written after every retry: the watcher reports the finished file.
      r.content.status.store(ItemContent::Failed);
    }
    cycle.progressed     = true;
    const int32_t status = r.content.status.load();
    if(status != ItemContent::DiscardResult) {
      std::lock_guard<std::mutex> guard(resultMutex);
      pending.push_back(std::move(r));
      queued = true;
    }
  }
  if(queued && announce)
    announce();
}

void BaseWorker::runJobs(std::vector<std::shared_ptr<Job>>& taken, Cycle& cycle) {
  if(taken.empty())
    return;
  const uint32_t loaderGen   = generationOf(BackgroundWorkers::Loader);
  const uint32_t compilerGen = generationOf(BackgroundWorkers::Compiler);
  const uint32_t bakerGen    = generationOf(BackgroundWorkers::Baker);

  for(auto& job : taken) {
    // A producer that does not exist has generation 0, which never changes.
    if(job->parked && job->loaderGeneration == loaderGen && job->compilerGeneration == compilerGen &&
       job->bakerGeneration == bakerGen) {
      // Parked: nothing it waits for has been delivered since it last tried.
      requeue(std::move(job));
      continue;
    }
    Result r;
    try {
      job->run(r);
    } catch(...) {
      r.content.status.store(statusOfCurrentException(false));
    }
    const int32_t status = r.content.status.load();
    job->parked          = status == ItemContent::TryAgainResult;
    if(job->parked) {
      job->loaderGeneration   = loaderGen;
      job->compilerGeneration = compilerGen;
      job->bakerGeneration    = bakerGen;
      requeue(std::move(job));
      continue;
    }
    cycle.progressed = true;
    if(status == ItemContent::NothingToDeliver || status == ItemContent::DiscardResult)
      job->finish();
    else
      finishJob(*job, std::move(r));
  }
}

void BaseWorker::finishJob(Job& job, Result&& result) {
  {
    std::lock_guard<std::mutex> queueGuard(queueMutex);
    std::lock_guard<std::mutex> resultGuard(resultMutex);
    // Queued jobs for the same target that nobody waits on are made redundant by this result.
    for(size_t i = 0; i < jobs.size();) {
      if(jobs[i].use_count() == 1 && jobs[i]->isSameTarget(job)) {
        jobs[i] = std::move(jobs.back());
        jobs.pop_back();
      } else {
        ++i;
      }
    }
    pending.push_back(std::move(result));
    // Done only once the result is queued, so that a poll after the wait finds it, and before
    // the UI thread can take it: whoever is delivered a job's result finds the job done.
    job.done.store(1);
  }
  ItemRegistry::wake();
  if(announce)
    announce();
}

size_t BaseWorker::queuedJobs() {
  std::lock_guard<std::mutex> guard(queueMutex);
  return jobs.size();
}

void BaseWorker::requeue(std::shared_ptr<Job>&& job) {
  std::lock_guard<std::mutex> guard(queueMutex);
  if(job.use_count() == 1) {
    for(const auto& queued : jobs)
      if(queued->isSameTarget(*job))
        return;
  }
  jobs.push_back(std::move(job));
}

int64_t BaseWorker::deliverResults() {
  const int64_t n = deliverBatch();
  // What deliver() applied since the last call is announced too, also when nothing is new.
  return n + parkedDeliveries.exchange(0);
}

int64_t BaseWorker::deliver() {
  const int64_t n = deliverBatch();
  parkedDeliveries.fetch_add(int32_t(n));
  return n;
}

int64_t BaseWorker::deliverBatch() {
  {
    std::lock_guard<std::mutex> guard(resultMutex);
    if(pending.empty())
      return 0;
    delivering.clear();
    delivering.swap(pending);
  }
  std::vector<std::shared_ptr<ItemStorage>> reached;
  reached.reserve(delivering.size());
  int64_t nothingApplied = 0;
  for(auto& r : delivering) {
    std::shared_ptr<ItemStorage> item = r.item.lock();
    if(item == nullptr)
      continue;
    const int32_t status = r.content.status.load();
    if(status == ItemContent::NotLoaded || status == ItemContent::NothingToDeliver)
      ++nothingApplied;
    apply(*item, r);
    reached.push_back(std::move(item));
  }
  deliveryGeneration.fetch_add(1);
  wakeAll();
  for(const auto& item : reached)
    onDelivered(item);
  const int64_t count = int64_t(delivering.size()) - nothingApplied;
  delivering.clear();
  return count;
}

void BaseWorker::apply(ItemStorage& item, Result& r) {
  const int32_t status = r.content.status.load();
  switch(status) {
  case ItemContent::SettingsLoaded:
    item.applyProjectSettings(std::move(r.content), r.fileStamp);
    break;
  case ItemContent::ImageLoaded:
    item.applyImage(std::move(r.content), r.fileStamp);
    break;
  case ItemContent::GraphLoaded:
    item.applyGraph(std::move(r.content), r.fileStamp);
    break;
  case ItemContent::PaintMeshLoaded:
    item.applyPaintMesh(std::move(r.content), r.fileStamp);
    break;
  case ItemContent::TextLoaded:
    item.applyText(std::move(r.content), r.fileStamp);
    break;
  case ItemContent::BytecodeResult:
    item.applyBytecode(std::move(r.content), r.revision);
    break;
  case ItemContent::MaterialResult:
    // The two applies take different fields of the same record.
    item.applyMaterialResult(std::move(r.content), r.revision);
    item.applyMaterialTexture(std::move(r.content), r.revision);
    break;
  case ItemContent::ComposedResult:
  case ItemContent::ComposedSetResult:
    item.applyComposed(std::move(r.content));
    break;
  case ItemContent::MeshMapsResult:
    item.applyMeshMaps(std::move(r.content));
    break;
  case ItemContent::Failed:
  case ItemContent::DiskError:
  case ItemContent::OutOfMemory:
  case ItemContent::OutOfGpuMemory:
    if(r.fromLoad)
      item.applyLoadFailure(status, r.fileStamp, r.loadError);
    else
      item.setStatus(status);
    break;
  default:
    break;
  }
}
