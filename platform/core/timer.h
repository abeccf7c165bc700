#pragma once

#include "platform/core/signal.h"

#include <cstdint>

namespace Tempest {

// Periodic timer whose timeout signal runs on the event-loop thread (Application::exec or
// Application::processEvents). A timer that falls behind fires once and is rescheduled
// from the current time instead of firing a burst.
class Timer {
  public:
    Timer();
    Timer(const Timer&)            = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    Signal<void()> timeout;

    void     start(uint64_t intervalMs);
    void     stop();
    bool     isRunning() const;
    uint64_t interval() const { return intervalMs; }

  private:
    uint64_t id         = 0;
    uint64_t intervalMs = 0;

    friend class Application;
};

}
