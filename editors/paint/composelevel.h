#pragma once

#include <cstdint>

// How much of a paint mesh a compose request recomposes. Requests made while a job runs raise
// the pending level, so the order matters: a higher level covers a lower one.
enum class ComposeLevel : uint8_t {
  None        = 0,
  Incremental = 1, // the current texture set
  Full        = 2, // every texture set
};
