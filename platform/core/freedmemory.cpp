/*
 * Passes heap tuning requests to glibc's malloc. With any other C library the calls change
 * nothing, and those that report a result return false.
 */
#include "platform/core/freedmemory.h"

#include <malloc.h>

namespace Tempest {

bool returnFreedMemory() {
#if defined(__GLIBC__)
  return malloc_trim(0) != 0;
#else
  return false;
#endif
}

bool mapLargeBlocksApart(size_t bytes) {
#if defined(__GLIBC__)
  return mallopt(M_MMAP_THRESHOLD, int(bytes)) != 0;
#else
  (void)bytes;
  return false;
#endif
}

void keepFreedMemoryUpTo(size_t bytes) {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, int(bytes));
#else
  (void)bytes;
#endif
}

}
