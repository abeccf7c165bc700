#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace Tempest {

// The call stacks of the threads of this process, captured from inside a crash handler.
//
// The calling thread walks its own stack. Every other thread is sent a signal (tgkill)
// whose handler walks that thread's stack into a slot reserved for it; the caller waits
// for the answers only up to a deadline, so a thread that blocks the signal or cannot
// walk its stack costs time but never hangs the report. Everything here is
// async-signal-safe once install() has run: system calls, atomics and fixed storage.
// The object is large; give it static storage. Every member starts zeroed, so that such an
// object is initialised at compile time and its pages stay untouched until a report is made.
class ThreadStacks final {
  public:
    static constexpr size_t MaxThreads = 256;
    static constexpr size_t MaxFrames  = 128;

    struct Stack {
        pid_t    tid   = 0;
        uint32_t count = 0;
        // Innermost first: the interrupted instruction, then return addresses.
        void* frames[MaxFrames] = {};
    };

    // Installs the handler of the capture signal and loads the unwinder, whose first use
    // would otherwise allocate. Call once at start-up, outside any signal handler.
    static void install();
    // The real-time signal that asks a thread for its stack.
    static int captureSignal();

    // Forgets earlier captures.
    void clear();
    // Adds the calling thread's stack, beginning in the caller. With the context of a
    // signal handler the frames of the handler are left out, so the interrupted
    // instruction comes first.
    __attribute__((noinline)) void captureSelf(const void* signalContext);
    // Adds every other thread of the process, waiting at most timeoutMs for them all.
    void captureOthers(int timeoutMs);

    size_t       size() const { return used; }
    const Stack& operator[](size_t i) const { return stacks[i]; }
    enum class Outcome {
      Captured,
      // The thread did not answer in time (it blocks the signal or hangs): its stack is unknown.
      NoAnswer,
      // The thread ended before it could be asked.
      Gone,
    };
    Outcome outcome(size_t i) const;

  private:
    friend struct CaptureRequest;

    // Slot states shared with the capture handler of the target thread.
    enum : int { Idle, Requested, Capturing, Done, Abandoned, Gone };

    Stack            stacks[MaxThreads];
    std::atomic<int> state[MaxThreads];
    size_t           used = 0;
};

}
