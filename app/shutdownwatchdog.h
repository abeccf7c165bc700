#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Makes sure that a request to end the program ends it. Shutting down joins threads and waits
// for the GPU, and a worker can be inside the graphics driver for a long time (or for good, on a
// faulty driver): once armed, the watchdog gives each step of the orderly shut-down a bounded
// time, then logs the step that did not finish and ends the process with AbandonedExitCode, so
// that whoever asked for the end (a session manager, a script) learns that it was not clean.
// The bound counts from the last step begun, so a slow shut-down that keeps moving (a sanitizer
// build on a busy machine) is never cut short; only one stuck in a step is.
class ShutdownWatchdog {
  public:
    // Far longer than any step takes in a sanitizer build at a load of 40, far shorter than a
    // user waits before reaching for kill -9.
    static constexpr std::chrono::milliseconds DefaultBound{30000};
    // The exit code of an abandoned shut-down, whatever the event loop answered.
    static constexpr int AbandonedExitCode = 4;
    // How the process ends when the bound passes; std::_Exit in the program, a recorder in tests.
    using Ender = std::function<void(int code)>;

    explicit ShutdownWatchdog(std::chrono::milliseconds bound = DefaultBound, Ender end = {});
    // Disarms (the shut-down finished) and stops the watchdog's thread.
    ~ShutdownWatchdog();
    ShutdownWatchdog(const ShutdownWatchdog&)            = delete;
    ShutdownWatchdog& operator=(const ShutdownWatchdog&) = delete;

    // Any thread, also the signal thread: starts the countdown, once; later calls change nothing.
    void arm();
    // The step the program is about to take, named in the log when the bound passes while it
    // runs. Beginning a step is progress: an armed countdown starts again.
    void setStage(std::string stage);
    bool isArmed() const;

  private:
    void run();

    const std::chrono::milliseconds       bound;
    Ender                                 end;
    mutable std::mutex                    lock;
    std::condition_variable               wake;
    bool                                  armed    = false;
    bool                                  finished = false;
    std::chrono::steady_clock::time_point deadline;
    std::string                           stage = "event loop";
    std::thread                           thread; // last: starts once everything it uses exists
};
