#include "app/heappolicy.h"

#include "platform/core/freedmemory.h"

#include <cstddef>

void applyHeapPolicy() {
  // Large blocks (pictures, staging memory, the software driver's images) go back to the system
  // when freed, and those never written never become resident.
  Tempest::mapLargeBlocksApart(size_t(128) << 10);
  // Freed heap memory stays until the window goes idle (it then releases its spare memory):
  // the graphics driver's per-frame memory is taken again at the next frame.
  Tempest::keepFreedMemoryUpTo(size_t(256) << 20);
}
