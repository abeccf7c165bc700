/*
 * Hands waits to the thread through a single slot under the mutex: request() fills it, run()
 * empties it and calls both the wait and onReady unlocked.
 */
#include "ui/window/gpuwakeup.h"

#include "platform/core/log.h"

#include <exception>

GpuWakeup::GpuWakeup(std::function<void()> onReady) : onReady(std::move(onReady)), thread([this] { run(); }) {}

GpuWakeup::~GpuWakeup() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    next     = nullptr;
  }
  wake.notify_all();
  thread.join();
}

void GpuWakeup::request(Wait wait) {
  {
    std::lock_guard<std::mutex> guard(lock);
    next = std::move(wait);
  }
  wake.notify_all();
}

void GpuWakeup::run() {
  while(true) {
    Wait wait;
    {
      std::unique_lock<std::mutex> guard(lock);
      this->wake.wait(guard, [this] { return stopping || next != nullptr; });
      // Tested before the slot is taken, so stopping drops a request not yet started.
      if(stopping)
        return;
      wait = std::move(next);
      // A moved-from std::function may still be non-empty, which would satisfy the predicate again
      // without a new request.
      next = nullptr;
    }
    try {
      wait();
    } catch(const std::exception& e) {
      // The one who asked looks at the GPU again and meets the failure on its own thread.
      Tempest::Log::d("waiting for the GPU failed: ", e.what());
    }
    onReady();
  }
}
