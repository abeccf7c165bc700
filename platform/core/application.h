#pragma once

#include "platform/core/clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tempest {

// The application object and its event loop. The loop blocks until the next timer is due,
// an event is posted or exit is requested; there is no busy waiting. One instance at a time.
class Application {
  public:
    // clock: time source of the loop and of tickCount; nullptr means the steady system clock.
    explicit Application(const Clock* clock = nullptr);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    static Application* instance();

    // Runs the loop until exit(); returns the code given to exit.
    int exec();
    // Runs every due timer and posted event once, without blocking; true when anything ran.
    bool processEvents();

    // Thread-safe: ends exec() with the given code. A request made before the application
    // object exists ends its first exec() at once; one left when it is destroyed is dropped.
    static void exit(int code = 0);
    // Thread-safe: runs fn on the loop thread at the next turn.
    static void post(std::function<void()> fn);

    // Milliseconds of the loop's clock.
    static uint64_t tickCount();
    static void     sleep(uint64_t ms);

    bool isExitRequested() const;

  private:
    const Clock* clock;
};

}
