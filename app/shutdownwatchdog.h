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
// faulty driver): once armed, the watchdog gives the orderly shut-down a bounded time, then logs
// the step it was stuck in and ends the process with the exit code it was armed with.
class ShutdownWatchdog {
  public:
    static constexpr std::chrono::milliseconds DefaultBound{10000};
    // How the process ends when the bound passes; std::_Exit in the program, a recorder in tests.
    using Ender = std::function<void(int code)>;

    explicit ShutdownWatchdog(std::chrono::milliseconds bound = DefaultBound, Ender end = {});
    // Disarms (the shut-down finished) and stops the watchdog's thread.
    ~ShutdownWatchdog();
    ShutdownWatchdog(const ShutdownWatchdog&)            = delete;
    ShutdownWatchdog& operator=(const ShutdownWatchdog&) = delete;

    // Any thread, also the signal thread: starts the countdown, once; later calls change nothing.
    void arm(int exitCode);
    // The step the shut-down has reached, named in the log when the bound passes.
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
    int                                   code     = 0;
    std::chrono::steady_clock::time_point deadline;
    std::string                           stage = "event loop";
    std::thread                           thread; // last: starts once everything it uses exists
};
