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
// are never written. Any thread may call it; blocks taken before keep where they came from.
// Returns whether the allocator took the bound (an allocator put in its place may ignore it).
bool mapLargeBlocksApart(size_t bytes);

// Keeps up to `bytes` of freed memory at the top of each thread's heap instead of handing it
// back to the system at every free. The software graphics driver frees the memory it sorted a
// frame's triangles into after every frame; handed back each time, it costs the driver's queue
// thread a flush of every processor's address translations (and the page faults of taking it
// anew at the next frame), which was most of that thread's time in a frame with a mesh of real
// size. returnFreedMemory still hands everything back once the program goes idle. Call before
// the program's threads start.
void keepFreedMemoryUpTo(size_t bytes);

}
