// The heap settings read back from the allocator itself: which blocks become mappings of their
// own and whether freed memory at the heap's top is kept. The sanitizers replace the allocator
// (its settings are then not applied at all), so this program is built without them.
#include "app/heappolicy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <malloc.h>

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool AllocatorReadable = true;
#else
constexpr bool AllocatorReadable = false;
#endif

constexpr size_t KiB = size_t(1) << 10;
constexpr size_t MiB = size_t(1) << 20;

// Whether a fresh block of `bytes` is a mapping of its own rather than heap memory.
bool takenApart(size_t bytes) {
  const size_t before  = mallinfo2().hblks;
  void* volatile block = std::malloc(bytes);
  const bool apart     = mallinfo2().hblks > before;
  std::free(block);
  return apart;
}

// The free memory left at the heap's top once a block of `bytes` taken from it is freed.
size_t keptAfterFreeing(size_t bytes) {
  void* volatile block = std::malloc(bytes);
  std::free(block);
  return mallinfo2().keepcost;
}

struct Bound {
    size_t bytes;
    bool   startUpApart;
    bool   workApart;
};

}

TEST(HeapPolicy, LargeBlocksAreMappingsDuringTheStartUpAndHeapMemoryOnceItEnded) {
  if(!AllocatorReadable)
    GTEST_SKIP() << "the sanitizers' allocator does not take the settings";
  // Blocks from 128 KiB up are mappings during the start-up; once it has ended, only blocks from
  // 32 MiB up are.
  const Bound bounds[] = {
      {64 * KiB, false, false}, {256 * KiB, true, false}, {4 * MiB, true, false},
      {24 * MiB, true, false},  {48 * MiB, true, true},
  };
  applyHeapPolicy();
  for(const Bound& b : bounds)
    EXPECT_EQ(takenApart(b.bytes), b.startUpApart) << "during the start-up, a block of " << b.bytes << " bytes";
  EXPECT_TRUE(applyWorkHeapPolicy()) << "the allocator refused the work settings";
  for(const Bound& b : bounds)
    EXPECT_EQ(takenApart(b.bytes), b.workApart) << "after the start-up, a block of " << b.bytes << " bytes";
}

TEST(HeapPolicy, FreedMemoryAtTheTopOfTheHeapIsKept) {
  if(!AllocatorReadable)
    GTEST_SKIP() << "the sanitizers' allocator does not take the settings";
  applyHeapPolicy();
  applyWorkHeapPolicy();
  // A block that large would be handed back to the system at once by the library's default.
  EXPECT_GE(keptAfterFreeing(16 * MiB), 16 * MiB);
}
