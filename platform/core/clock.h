#pragma once

#include <atomic>
#include <cstdint>

namespace Tempest {

// Millisecond time source of the event loop; tests inject a ManualClock.
class Clock {
  public:
    virtual ~Clock()               = default;
    virtual uint64_t nowMs() const = 0;
    // True when time only moves by explicit calls, so the loop must not sleep for it.
    virtual bool isManual() const { return false; }
    // Lets ms milliseconds of this clock pass: a real sleep, or for a manual clock an advance.
    virtual void sleepFor(uint64_t ms) const;
};

class SteadyClock final : public Clock {
  public:
    uint64_t                  nowMs() const override;
    static const SteadyClock& instance();
};

class ManualClock final : public Clock {
  public:
    uint64_t nowMs() const override { return now.load(); }
    bool     isManual() const override { return true; }
    void     sleepFor(uint64_t ms) const override { now += ms; }
    void     advance(uint64_t ms) { now += ms; }
    void     set(uint64_t ms) { now = ms; }

  private:
    mutable std::atomic<uint64_t> now{0};
};

}
