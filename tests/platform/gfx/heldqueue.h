#pragma once

// The GPU's one queue held by a submission the test releases (Tempest::QueueHold), as a worker's
// long pass holds it. Should a step wait for the queue after all, a watchdog releases it after a
// while: the step returns and the test fails, instead of hanging.

#include "platform/gfx/faultinjection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ZorvaTest {

class HeldQueue {
  public:
    explicit HeldQueue(Tempest::Device& device, std::chrono::seconds limit = std::chrono::seconds(60))
      : hold(device), watchdog([this, limit] {
          std::unique_lock<std::mutex> g(lock);
          if(!wake.wait_for(g, limit, [this] { return done; })) {
            expired = true;
            hold.release();
          }
        }) {}
    ~HeldQueue() { release(); }
    HeldQueue(const HeldQueue&)            = delete;
    HeldQueue& operator=(const HeldQueue&) = delete;

    void release() {
      {
        std::lock_guard<std::mutex> g(lock);
        done = true;
      }
      wake.notify_all();
      if(watchdog.joinable())
        watchdog.join();
      hold.release();
    }
    // Whether the queue is still held by the test, not released by the watchdog.
    bool held() const {
      std::lock_guard<std::mutex> g(lock);
      return !expired && !hold.isReleased();
    }

  private:
    Tempest::QueueHold      hold;
    mutable std::mutex      lock;
    std::condition_variable wake;
    bool                    done    = false;
    bool                    expired = false;
    std::thread             watchdog;
};

}
