#pragma once

#include <cstddef>

namespace Tempest {

// Hands the memory that the allocator keeps from freed blocks (on every thread's arena) back to
// the system, for a program that has gone idle after a burst of work: the start-up and the
// graphics driver's compilations free far more than they keep. Returns whether any was returned.
bool returnFreedMemory();

// Makes every allocation of at least `bytes` a mapping of its own, returned to the system when
// it is freed. By default the allocator raises that bound to the largest block freed so far, so
// that after the start-up's large pictures are freed, later large blocks (swapchain images,
// textures of the software driver) come from heap memory that stays resident even where they
// are never written. Call before the program's threads start.
void mapLargeBlocksApart(size_t bytes);

}
