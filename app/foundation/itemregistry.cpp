#include "app/foundation/itemregistry.h"

#include "app/foundation/backgroundworkers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<ItemRegistry*>   registryInstance{nullptr};
std::atomic<std::thread::id> uiThreadId{};
std::atomic<void (*)()>      wakeHandler{nullptr};

// What a UI-thread wait sleeps on: every wake() counts and notifies.
std::mutex              wakeMutex;
std::condition_variable wakeCv;
uint64_t                wakeCount = 0;
// A wait wakes at least this often, should a producer not call wake().
constexpr std::chrono::milliseconds WaitSafetyNet{50};

}

ItemRegistry::ItemRegistry() {
  uiThreadId.store(std::this_thread::get_id());
  registryInstance.store(this);
}

ItemRegistry::~ItemRegistry() { unregister(); }

void ItemRegistry::unregister() {
  ItemRegistry* self = this;
  if(registryInstance.compare_exchange_strong(self, nullptr))
    uiThreadId.store(std::thread::id());
}

ItemRegistry* ItemRegistry::instance() { return registryInstance.load(); }

bool ItemRegistry::isUiThread() { return uiThreadId.load() == std::this_thread::get_id(); }

void ItemRegistry::setWakeHandler(void (*handler)()) { wakeHandler.store(handler); }

void ItemRegistry::wake() {
  {
    std::lock_guard<std::mutex> guard(wakeMutex);
    ++wakeCount;
  }
  wakeCv.notify_all();
  if(const auto handler = wakeHandler.load())
    handler();
}

void ItemRegistry::yield() {
  ItemRegistry* reg = instance();
  if(reg != nullptr && isUiThread()) {
    uint64_t seen = 0;
    {
      std::lock_guard<std::mutex> guard(wakeMutex);
      seen = wakeCount;
    }
    if(BackgroundWorkers* bg = reg->workers()) {
      for(auto w : {BackgroundWorkers::Painter, BackgroundWorkers::Baker, BackgroundWorkers::Loader,
                    BackgroundWorkers::Compiler})
        bg->deliver(w);
    }
    // Sleep until a worker announces something (a result, a finished job). A wake() since
    // the count was read, even during the deliveries above, ends the wait at once.
    std::unique_lock<std::mutex> guard(wakeMutex);
    wakeCv.wait_for(guard, WaitSafetyNet, [&] { return wakeCount != seen; });
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

void ItemRegistry::waitUntil(const std::function<bool()>& done) {
  if(instance() != nullptr && isUiThread()) {
    while(!done())
      yield();
    return;
  }
  // A job's finish and a wake() both change their state before they take this lock to count,
  // so a `done` that was false under the lock is followed by a notification.
  std::unique_lock<std::mutex> guard(wakeMutex);
  while(!done())
    wakeCv.wait_for(guard, WaitSafetyNet);
}
