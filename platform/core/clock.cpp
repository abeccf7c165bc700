/*
 * Supplies the real-time parts of the clocks: a sleep that blocks the calling thread, and
 * steady-clock milliseconds, which are meaningful only as differences.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <thread>

namespace Tempest {

void Clock::sleepFor(uint64_t ms) const { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t SteadyClock::nowMs() const {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const SteadyClock& SteadyClock::instance() {
  static const SteadyClock c;
  return c;
}

}
