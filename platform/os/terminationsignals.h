#pragma once

#include <functional>
#include <thread>

namespace Tempest {

// Turns SIGINT and SIGTERM into a call of a function on a thread of its own, so the event
// loop can end cleanly instead of the process dying mid-write. The two signals are blocked
// in the constructing thread, and so in every thread it starts later: construct this before
// any other thread exists. The watching thread sleeps until a signal arrives or the destructor
// wakes it; the destructor then restores the mask.
class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    TerminationSignals(const TerminationSignals&)            = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    ~TerminationSignals();

  private:
    void run();
    void closeDescriptors();

    std::function<void(int)> onSignal;
    int                      signals = -1;
    int                      wake    = -1;
    std::thread              watcher;
};

}
