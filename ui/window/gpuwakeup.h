#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Lets the UI thread learn that the GPU reached a state without waiting for it: the wait runs on
// a thread of its own, which calls `onReady` (in the program: wakes the event loop) when the
// wait returns. The GPU's queue is shared with workers whose passes can hold it for a long time,
// so the frame loop sleeps in the event loop meanwhile and answers input, instead of polling.
class GpuWakeup {
  public:
    // Blocks until the GPU reached the state asked for; may throw (a lost device).
    using Wait = std::function<void()>;

    explicit GpuWakeup(std::function<void()> onReady);
    // The wait in progress must be able to return: destroy this once the GPU is idle.
    ~GpuWakeup();
    GpuWakeup(const GpuWakeup&)            = delete;
    GpuWakeup& operator=(const GpuWakeup&) = delete;

    // Runs `wait` after the one in progress, if any, then calls onReady. A request not yet
    // started is replaced: the caller looks at the GPU again when it is woken, so only the
    // latest question matters.
    void request(Wait wait);

  private:
    void run();

    std::function<void()>   onReady;
    std::mutex              lock;
    std::condition_variable wake;
    Wait                    next;
    bool                    stopping = false;
    std::thread             thread; // last: starts once everything it uses exists
};
