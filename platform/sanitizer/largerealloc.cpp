// Linked into every program and test of the sanitizer build, never into a release.
//
// The software Vulkan driver appends its tessellated vertices to one buffer a patch at a time
// with realloc. glibc grows a large block by remapping its pages; the sanitizer's allocator
// copies it into a fresh mapping on every call, which turns one draw of a tessellated mesh into
// minutes of copying and page faults. Here a large block that grows gets half as much again of
// spare room, and growth within that room keeps the block in place. The spare room stays
// poisoned, so an access past the size asked for is still reported. "Large" starts at 64 KiB:
// the driver's output grows by a few hundred bytes a patch, so a block that is copied whole on
// every growth costs gigabytes of copying long before it reaches a megabyte.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
void*  __interceptor_realloc(void* block, size_t size);
size_t __sanitizer_get_allocated_size(const volatile void* block);
}

namespace {

constexpr size_t LargeBlock = size_t(64) << 10;

void* growLargeBlock(void* block, size_t size) {
  // What the block was allocated with, spare room included.
  const size_t room  = __sanitizer_get_allocated_size(block);
  auto*        bytes = static_cast<char*>(block);
  if(size <= room) {
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
    ASAN_POISON_MEMORY_REGION(bytes + size, room - size);
    return block;
  }
  size_t newRoom = size + size / 2;
  if(newRoom < size)
    newRoom = size;
  auto* fresh = static_cast<char*>(std::malloc(newRoom));
  if(fresh == nullptr) {
    newRoom = size;
    fresh   = static_cast<char*>(std::malloc(newRoom));
    if(fresh == nullptr)
      return nullptr; // the old block stays valid, as realloc promises
  }
  // The old spare room holds nothing of value, but copying it is cheaper than finding its end.
  ASAN_UNPOISON_MEMORY_REGION(bytes, room);
  std::memcpy(fresh, bytes, room);
  std::free(block);
  ASAN_POISON_MEMORY_REGION(fresh + size, newRoom - size);
  return fresh;
}

} // namespace

extern "C" void* realloc(void* block, size_t size) {
  if(block == nullptr || size < LargeBlock)
    return __interceptor_realloc(block, size);
  return growLargeBlock(block, size);
}
