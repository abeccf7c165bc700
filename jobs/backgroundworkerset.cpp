/*
 * Starts the four workers, routes each request to the one that serves it and shuts them down
 * again. A worker's announcement carries no data: results are collected by calling deliverResults
 * or deliver for that worker. One worker can be ended early through stop, and stopAll then ends
 * the rest before destroying the objects.
 */
#include "jobs/backgroundworkerset.h"

#include "app/foundation/projectitem.h"
#include "jobs/assetloader.h"
#include "jobs/bakeworker.h"
#include "jobs/compillerworker.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "platform/core/log.h"

namespace {

const char* const workerNames[BackgroundWorkers::WorkerCount] = {"loader", "baker", "compiler", "painter"};

}

BackgroundWorkerSet::BackgroundWorkerSet(const GpuContext& context, std::function<void()> repaint)
  : pool([this] { cache.clear(); }) {
  // Made before the first thread starts and destroyed only after stopAll, so the table outlives
  // the workers.
  createSolidColors(context.device, context.attachmentFormats);
  const auto announce = [] { resultReady(); };
  try {
    loader = std::make_unique<AssetLoader>(context, announce);
    Tempest::Log::d("worker started: ", workerNames[Loader]);
    baker = std::make_unique<BakeWorker>(context, announce, std::move(repaint));
    Tempest::Log::d("worker started: ", workerNames[Baker]);
    compiler = std::make_unique<CompillerWorker>(&context.device, announce);
    Tempest::Log::d("worker started: ", workerNames[Compiler]);
    painter = std::make_unique<PaintWorker>(context, announce,
                                            [](const ProjectItem& item, uint64_t set, uint64_t tile, uint8_t kind) {
                                              BakeWorker::post(item.storage(), set, tile, kind);
                                            });
    Tempest::Log::d("worker started: ", workerNames[Painter]);
  } catch(...) {
    // The destructor does not run when a constructor throws, so the same teardown happens here. If
    // the compiler fails to start, the loader and baker are stopped and the two null pointers are
    // skipped.
    stopAll();
    destroySolidColors();
    throw;
  }
}

BackgroundWorkerSet::~BackgroundWorkerSet() {
  stopAll();
  destroySolidColors();
}

void BackgroundWorkerSet::stopAll() {
  // Consumers before producers: a job of the painter may wait on any of the others.
  for(Worker w : {Painter, Compiler, Baker, Loader})
    stop(w);
  // Objects go only once all four have been stopped, so none disappears while another worker still
  // runs.
  painter.reset();
  compiler.reset();
  baker.reset();
  loader.reset();
}

BaseWorker* BackgroundWorkerSet::find(Worker w) const {
  switch(w) {
  case Loader:
    return loader.get();
  case Baker:
    return baker.get();
  case Compiler:
    return compiler.get();
  case Painter:
    break;
  }
  return painter.get();
}

BaseWorker& BackgroundWorkerSet::worker(Worker w) const { return *find(w); }

void BackgroundWorkerSet::postLoad(const ProjectItem& item) { AssetLoader::post(item.storage()); }

void BackgroundWorkerSet::postCompile(const ProjectItem& item) { CompillerWorker::post(item.storage()); }

void BackgroundWorkerSet::postMaterial(const ProjectItem& item) { PaintWorker::postMaterialFor(item); }

size_t BackgroundWorkerSet::deliverResults(Worker w) {
  // The loader, compiler and painter announce through their own change signals as well.
  const int64_t n = worker(w).deliverResults();
  // Three results from the compiler raise its signal and return 3; three from the baker only
  // return 3. A negative count becomes 0.
  if(n > 0 && w != Baker)
    delivered[w]();
  return n > 0 ? size_t(n) : 0;
}

size_t BackgroundWorkerSet::deliver(Worker w) {
  const int64_t n = worker(w).deliver();
  return n > 0 ? size_t(n) : 0;
}

void BackgroundWorkerSet::stop(Worker w) {
  BaseWorker* found = find(w);
  // The flag keeps stopAll from stopping a worker twice; its object stays reachable until the
  // reset.
  if(found == nullptr || stopped[w])
    return;
  found->stop();
  stopped[w] = true;
  Tempest::Log::d("worker stopped: ", workerNames[w]);
}
