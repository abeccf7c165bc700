#include "app/workspace.h"

#include "app/itemstorage.h"
#include "app/pathkey.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<Workspace*>      workspaceInstance{nullptr};
std::atomic<std::thread::id> uiThreadId{};

}

Workspace::Workspace(std::unique_ptr<BackgroundWorkers> workers) : bg(std::move(workers)) {
  uiThreadId.store(std::this_thread::get_id());
  workspaceInstance.store(this);

  if(bg != nullptr) {
    bg->delivered[BackgroundWorkers::Loader].connect([this] { onAssetsLoaded(); });
    bg->delivered[BackgroundWorkers::Painter].connect([this] { onResultsDelivered(); });
    bg->delivered[BackgroundWorkers::Compiler].connect([this] { onResultsDelivered(); });
  }
}

Workspace::~Workspace() {
  if(bg != nullptr) {
    for(auto w : {BackgroundWorkers::Painter, BackgroundWorkers::Compiler, BackgroundWorkers::Baker,
                  BackgroundWorkers::Loader})
      bg->stop(w);
  }
  workspaceInstance.store(nullptr);
  uiThreadId.store(std::thread::id());
  bg.reset();
}

Workspace* Workspace::instance() { return workspaceInstance.load(); }

bool Workspace::isUiThread() { return uiThreadId.load() == std::this_thread::get_id(); }

void Workspace::yield() {
  Workspace* ws = instance();
  if(ws != nullptr && isUiThread()) {
    if(ws->bg != nullptr) {
      for(auto w : {BackgroundWorkers::Painter, BackgroundWorkers::Baker, BackgroundWorkers::Loader,
                    BackgroundWorkers::Compiler})
        ws->bg->deliver(w);
    }
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

std::shared_ptr<ItemStorage> Workspace::itemStorage(const std::weak_ptr<ProjectStorage>& project,
                                                    const std::filesystem::path&         path) {
  if(path.empty())
    return ItemStorage::null();
  if(!path.is_absolute())
    return nullptr;

  const std::string           key = pathKey(path);
  std::lock_guard<std::mutex> guard(itemsMutex);
  auto&                       entry = items[key];
  if(auto alive = entry.lock())
    return alive;
  auto created = std::make_shared<ItemStorage>(project, path);
  entry        = created;
  return created;
}

void Workspace::deliverPaintResults() {
  if(bg != nullptr)
    bg->deliverResults(BackgroundWorkers::Painter);
}
