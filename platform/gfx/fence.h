#pragma once

#include <cstdint>
#include <string_view>

namespace Tempest {

namespace Detail {
class VDevice;
}

// Signals when the submission it was given to has finished on the GPU.
class Fence {
  public:
    Fence() = default;

    // Waits for the last submission made with this fence; returns at once for a fence that
    // was never submitted.
    void wait() const;
    // The same, naming the waiter in the error logged should the wait last far longer than any
    // pass takes (what waits, for what).
    void wait(std::string_view waiter) const;
    // As wait(), giving up after timeoutNs nanoseconds; false on time-out.
    bool wait(uint64_t timeoutNs) const;
    // Whether the submission has finished, without waiting.
    bool isComplete() const;

  private:
    Detail::VDevice* dev   = nullptr;
    uint64_t         value = 0;
    friend class Device;
};

}
