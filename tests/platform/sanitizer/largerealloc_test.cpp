// The sanitizer build's realloc: large blocks grow in place where they can, keep their contents,
// and an access past the size asked for is still reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

// Grows a block the way the software driver grows its tessellation output: a little at a time.
TEST(LargeRealloc, GrowingByStepsMovesTheBlockRarelyAndKeepsItsBytes) {
  constexpr size_t step = 13 * 1024, steps = 300;
  auto*            block = static_cast<uint8_t*>(std::malloc(step));
  ASSERT_NE(block, nullptr);
  std::set<uint8_t*> places{block};
  for(size_t i = 0; i < step; ++i)
    block[i] = uint8_t(i * 7);
  for(size_t n = 2; n <= steps; ++n) {
    block = static_cast<uint8_t*>(std::realloc(block, n * step));
    ASSERT_NE(block, nullptr);
    places.insert(block);
    for(size_t i = (n - 1) * step; i < n * step; ++i)
      block[i] = uint8_t(i * 7);
  }
  size_t differing = 0;
  for(size_t i = 0; i < steps * step; ++i)
    differing += block[i] != uint8_t(i * 7);
  EXPECT_EQ(differing, 0u);
  // Growth by half again from 64 KiB to 3.9 MiB moves the block about a dozen times.
  EXPECT_LT(places.size(), 40u) << "the block moved on almost every call";
  std::free(block);
}

TEST(LargeRealloc, ShrinkingAndSmallBlocksKeepTheirBytes) {
  struct Case {
      size_t from, to;
  };
  const Case cases[] = {
      {8u << 20, 100u << 10}, {8u << 20, 1000}, {1000, 200u << 10}, {100, 50}, {200u << 10, 2u << 20}};
  for(const Case& c : cases) {
    auto* block = static_cast<uint8_t*>(std::malloc(c.from));
    ASSERT_NE(block, nullptr);
    for(size_t i = 0; i < c.from; ++i)
      block[i] = uint8_t(i * 13);
    block = static_cast<uint8_t*>(std::realloc(block, c.to));
    ASSERT_NE(block, nullptr);
    size_t differing = 0;
    for(size_t i = 0; i < std::min(c.from, c.to); ++i)
      differing += block[i] != uint8_t(i * 13);
    EXPECT_EQ(differing, 0u) << c.from << " -> " << c.to;
    std::free(block);
  }
}

TEST(LargeReallocDeathTest, ReadingPastTheSizeAskedForIsReported) {
  auto* block = static_cast<volatile uint8_t*>(std::malloc(100u << 10));
  block       = static_cast<volatile uint8_t*>(std::realloc(const_cast<uint8_t*>(block), 200u << 10));
  ASSERT_NE(block, nullptr);
  // The spare room behind the block is there, but not the caller's.
  EXPECT_DEATH(block[(200u << 10) + 16] = 1, "heap-buffer-overflow|use-after-poison");
  block = static_cast<volatile uint8_t*>(std::realloc(const_cast<uint8_t*>(block), 100u << 10));
  EXPECT_DEATH(block[(100u << 10) + 16] = 1, "heap-buffer-overflow|use-after-poison");
  std::free(const_cast<uint8_t*>(block));
}

} // namespace
