#include "platform/core/clock.h"

#include <chrono>

namespace Tempest {

uint64_t SteadyClock::nowMs() const {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const SteadyClock& SteadyClock::instance() {
  static const SteadyClock c;
  return c;
}

}
