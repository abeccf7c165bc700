#include "app/heappolicy.h"

#include "platform/core/freedmemory.h"

#include <cstddef>

void applyHeapPolicy() {
  // Blocks below 32 MiB (the largest bound the allocator takes) come from the heap and are
  // reused once freed: an export's pictures and read-backs, the staging memory of a stroke and
  // the software driver's images at a new view size would otherwise each be a fresh mapping,
  // whose every page faults when first written (25,000 faults an export of a 1024² set).
  // Larger blocks still go back to the system when freed.
  Tempest::mapLargeBlocksApart(size_t(32) << 20);
  // Freed heap memory stays until the window goes idle (it then releases its spare memory):
  // the graphics driver's per-frame memory is taken again at the next frame.
  Tempest::keepFreedMemoryUpTo(size_t(256) << 20);
}
