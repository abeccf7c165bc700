#include "platform/core/hugepageallocator.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace Tempest {

namespace {

size_t roundUp(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }

}

void* HugePages::allocate(size_t bytes) {
  if(bytes < HugePageBytes) {
    if(void* p = std::malloc(bytes == 0 ? 1 : bytes))
      return p;
    throw std::bad_alloc();
  }
  // Map one huge page more than needed, then give back the unaligned head and the tail.
  const size_t size = roundUp(bytes, HugePageBytes);
  void*        raw  = ::mmap(nullptr, size + HugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if(raw == MAP_FAILED)
    throw std::bad_alloc();
  const uintptr_t base    = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = roundUp(base, HugePageBytes);
  if(aligned > base)
    ::munmap(raw, aligned - base);
  const uintptr_t tail = aligned + size;
  if(base + size + HugePageBytes > tail)
    ::munmap(reinterpret_cast<void*>(tail), base + size + HugePageBytes - tail);
  // Only a hint: without huge pages the block still works, page by page.
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void HugePages::release(void* p, size_t bytes) noexcept {
  if(p == nullptr)
    return;
  if(bytes < HugePageBytes)
    std::free(p);
  else
    ::munmap(p, roundUp(bytes, HugePageBytes));
}

}
