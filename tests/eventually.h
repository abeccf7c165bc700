#pragma once

#include <chrono>
#include <thread>

namespace TestEnv {

// How long a test waits for something that must happen. Generous, since it only runs out when
// the test is about to fail anyway; a loaded machine must never make a correct program fail.
constexpr std::chrono::seconds EventuallyDeadline{60};

// Checks done() at once and then every millisecond until it holds; false once the deadline has
// passed. done() may do work of its own (poll a project, deliver results).
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds deadline = EventuallyDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for(;;) {
    if(done())
      return true;
    if(std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}
