#pragma once

#include <csignal>
#include <initializer_list>
#include <sys/types.h>

namespace Tempest {

// Handlers for the signals that end a process (faults, abort), running on an alternate
// stack so that a thread whose own stack has overflowed can still be reported.
class FatalSignals final {
  public:
    using Handler = void (*)(int sig, siginfo_t* info, void* context);

    // Installs handler for each signal and prepares the calling thread (prepareThread).
    static void install(std::initializer_list<int> signals, Handler handler);
    // Gives the calling thread its own alternate signal stack, released when the thread
    // ends. Threads that may overflow their stack call this once at their start.
    static void prepareThread();
    static void restoreDefault(int sig);
    // Ends the process at once with the default action of sig.
    [[noreturn]] static void die(int sig);
    static pid_t             currentThreadId();

    static constexpr size_t AltStackSize = 1 << 20;
};

}
