#include "app/heappolicy.h"

#include "platform/core/freedmemory.h"

#include <cstddef>

void applyHeapPolicy() {
  // During the start-up, blocks from 128 KiB up are mappings of their own: the start-up frees
  // far more large blocks than it keeps, and a block that later reused their memory would be
  // resident whole even where it is never written (20 MB more at the start page).
  Tempest::mapLargeBlocksApart(size_t(128) << 10);
  // Freed heap memory stays until the window goes idle (it then releases its spare memory):
  // the graphics driver's per-frame memory is taken again at the next frame.
  Tempest::keepFreedMemoryUpTo(size_t(256) << 20);
}

bool applyWorkHeapPolicy() {
  // From then on blocks below 32 MiB (the largest bound the allocator takes) come from the heap
  // and are reused once freed: an export's pictures and read-backs, a stroke's staging memory and
  // the software driver's images at a new view size would otherwise each be a fresh mapping,
  // whose every page faults when first written (25,000 faults an export of a 1024² set). The
  // window hands the freed memory back when it goes idle.
  return Tempest::mapLargeBlocksApart(size_t(32) << 20);
}
