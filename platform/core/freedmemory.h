#pragma once

#include <cstddef>

namespace Tempest {

// Hands the memory that the allocator keeps from freed blocks (on every thread's arena) back to
// the system, for a program that has gone idle after a burst of work: the start-up and the
// graphics driver's compilations free far more than they keep. Returns whether any was returned.
bool returnFreedMemory();

}
