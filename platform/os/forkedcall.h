#pragma once

namespace Tempest {

// Runs a function in a child process made with the async-signal-safe fork (no fork
// handlers run, no locks are taken in the parent), so work that may allocate or lock can
// be done on a copy of a crashing process without risking the original. The child may
// deadlock on a lock some other thread held when it was made; it is killed once the
// time is up.
class ForkedCall final {
  public:
    // True when fn returned within timeoutMs; the child's exit status is 0 then. Safe to
    // call from a signal handler.
    static bool run(void (*fn)(void* context), void* context, int timeoutMs);
};

}
