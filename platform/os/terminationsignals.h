#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace Tempest {

// Turns SIGINT and SIGTERM into a call of a function on a thread of its own, so the event
// loop can end cleanly instead of the process dying mid-write. The two signals are blocked
// in the constructing thread, and so in every thread it starts later: construct this before
// any other thread exists. The destructor stops the watching thread and restores the mask.
class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    TerminationSignals(const TerminationSignals&)            = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    ~TerminationSignals();

  private:
    void run();

    std::function<void(int)> onSignal;
    std::atomic<bool>        stop{false};
    std::thread              watcher;
};

}
