// Preview atlases: where cells lie, clearing, lookups, the output copy and overflow.

#include "gpu/previewset.h"

#include "platform/core/log.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using V4 = std::array<float, 4>;

// Adds solid-colour sources and single-texel readback to the exec fixture, so a test can tell from
// one pixel which preview landed in a cell.
class Previews : public ZorvaTest::GpuExecTest {
  protected:
    RenderTarget colour(const V4& c, uint32_t w = 4, uint32_t h = 4) {
      RenderTarget t(dev(), Tempest::TextureFormat::RGBA8, w, h);
      exec->clear(t, c);
      return t;
    }
    // The RGBA8 texel at (x, y) of an atlas.
    std::array<uint8_t, 4> texel(const RenderTarget& atlas, int32_t x, int32_t y) {
      const auto bytes = dev().readTexels(atlas.texture());
      // Rows lie one after another at four bytes a texel: in an atlas 1024 wide, (10, 10) starts
      // at byte (10 * 1024 + 10) * 4 = 41000.
      const auto at    = (size_t(y) * atlas.w() + size_t(x)) * 4;
      return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    }
};

TEST_F(Previews, CellsFillAtlasesInRowsOfEight) {
  struct Case {
      size_t  cell;
      int32_t x, y;
  };
  // The rectangle is relative to the cell's own atlas, 64 cells each. Cell 9 is column 1, row 1,
  // so 128, 128; cell 130 is the third cell of the third atlas, so x is 2 * 128 = 256 and y is 0.
  for(const Case c : {Case{0, 0, 0}, Case{9, 128, 128}, Case{63, 896, 896}, Case{64, 0, 0}, Case{130, 256, 0}}) {
    const auto r = PreviewSet::cellRect(c.cell);
    EXPECT_EQ(r.x, c.x) << c.cell;
    EXPECT_EQ(r.y, c.y) << c.cell;
    EXPECT_EQ(r.width, 128) << c.cell;
    EXPECT_EQ(r.height, 128) << c.cell;
  }
  // The planned count is rounded up to whole atlases, and zero previews allocate none.
  EXPECT_EQ(PreviewSet(dev(), 0).atlasCount(), 0u);
  EXPECT_EQ(PreviewSet(dev(), 64).atlasCount(), 1u);
  EXPECT_EQ(PreviewSet(dev(), 65).atlasCount(), 2u);
}

TEST_F(Previews, SixtyFiveFillTheFirstAtlasAndStartTheSecond) {
  PreviewSet   set(dev(), 65);
  RenderTarget red = colour({1, 0, 0, 1});
  // Something left in the second atlas must be cleared by its first cell.
  exec->clear(const_cast<RenderTarget&>(set.atlas(1)), {0, 0, 1, 1});
  // Keys start at 1 and cells at 0, so key k lands in cell k - 1.
  for(uint64_t k = 1; k <= 64; ++k)
    set.add(*exec, k, red.texture());
  RenderTarget green = colour({0, 1, 0, 1});
  set.add(*exec, 65, green.texture());

  // Key 10 is in cell 9, hence the name and the position 128, 128.
  const auto nine = set.find(10);
  EXPECT_EQ(nine.atlas, &set.atlas(0));
  EXPECT_EQ(nine.x, 128);
  EXPECT_EQ(nine.y, 128);
  const auto last = set.find(65);
  EXPECT_EQ(last.atlas, &set.atlas(1));
  EXPECT_EQ(last.x, 0);
  EXPECT_EQ(last.y, 0);
  // 1000 / 128 is 7 both ways, so this texel is in cell 63, the last one. It also lies well beyond
  // the source's 4x4 texels, so the preview must have been scaled to its cell.
  EXPECT_EQ(texel(set.atlas(0), 1000, 1000), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(texel(set.atlas(1), 10, 10), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  // Cell 27 of the second atlas was never filled: black here means the clear covered the whole
  // atlas, while blue would be the colour left in it above.
  EXPECT_EQ(texel(set.atlas(1), 500, 500), (std::array<uint8_t, 4>{0, 0, 0, 255})) << "cleared before its first cell";
}

TEST_F(Previews, MorePreviewsThanPlannedGetAtlasesOfTheirOwn) {
  PreviewSet   set(dev(), 1);
  RenderTarget grey = colour({0.5f, 0.5f, 0.5f, 1});
  // One planned preview gives one atlas with room for 64; the 65th add has to create another. Key
  // 70 is cell 69, which is cell 5 of that second atlas.
  for(uint64_t k = 1; k <= 70; ++k)
    set.add(*exec, k, grey.texture());
  EXPECT_EQ(set.atlasCount(), 2u);
  EXPECT_EQ(set.find(70).atlas, &set.atlas(1));
  EXPECT_EQ(set.find(70).x, 5 * 128);
}

TEST_F(Previews, LookupsAndTheOutput) {
  PreviewSet               set(dev(), 4);
  RenderTarget             a = colour({1, 0, 0, 1}), b = colour({0, 1, 0, 1});
  std::vector<std::string> errors;
  // The callback is global and captures a local vector by reference, so it must be taken out again
  // before this test returns.
  Tempest::Log::setOutputCallback([&](Tempest::Log::Mode m, const char* msg) {
    if(m == Tempest::Log::Error)
      errors.emplace_back(msg);
  });
  set.add(*exec, 7, a.texture());
  set.add(*exec, 8, b.texture());
  // A repeated key still takes a cell of its own, which is why size() reaches 4, but lookups keep
  // returning the earlier one.
  set.add(*exec, 7, b.texture());
  set.add(*exec, 8, a.texture());
  Tempest::Log::setOutputCallback({});
  // Logged once per process: this test may not be the first to add a duplicate.
  EXPECT_LE(errors.size(), 1u);
  for(const auto& e : errors)
    EXPECT_EQ(e, "duplicate keys in priview set");
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(set.find(7).x, 0) << "the first cell of a key added twice";
  EXPECT_EQ(set.find(8).x, 128);
  const auto none = set.find(99);
  EXPECT_EQ(none.atlas, nullptr);
  EXPECT_EQ(none.x + none.y + none.width + none.height, 0);
  // 6 ^ 0 ^ 1 is 7, so this finds the first cell of key 7.
  EXPECT_EQ(set.findWithFlag(6, 0).x, 0) << "key ^ flag ^ 1";

  EXPECT_EQ(set.output(0), nullptr);
  RenderTarget big = colour({0.25f, 0.5f, 0.75f, 1}, 32, 16);
  set.setOutput(*exec, 42, big.texture());
  ASSERT_NE(set.output(42), nullptr);
  // The output answers only to the key it was stored under; another key gets null, not the stored
  // image.
  EXPECT_EQ(set.output(41), nullptr);
  const auto& out = (*set.output(42))[0][0];
  EXPECT_EQ(out.w(), 32u);
  EXPECT_EQ(out.h(), 16u);
  EXPECT_FALSE(out.texture() == big.texture()) << "a copy";
}

// A node with several outputs: each output has a key of its own, beside the node's and beside
// any other object's, and the node's output copy is its lowest-numbered output.
TEST_F(Previews, TheOutputsOfANodeHaveKeysOfTheirOwnAndTheLowestIsItsOutput) {
  // Neighbours in one array are the closest two nodes can lie, which makes this the hardest case
  // for keys derived from addresses.
  struct Node {
      double value[2];
  };
  const Node nodes[2] = {};
  EXPECT_EQ(PreviewSet::keyOf(&nodes[0]), uint64_t(reinterpret_cast<uintptr_t>(&nodes[0])));
  std::vector<uint64_t> keys;
  for(const Node& n : nodes)
    for(uint8_t output = 0; output < 4; ++output)
      keys.push_back(PreviewSet::keyOf(&n, output));
  // Sorting brings equal keys side by side, where adjacent_find can see them.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "two outputs share a key";

  PreviewSet   set(dev(), 1);
  // Each colour has its own size, so the width of the stored copy tells which output was kept.
  RenderTarget red = colour({1, 0, 0, 1}, 8, 8), green = colour({0, 1, 0, 1}, 4, 4), blue = colour({0, 0, 1, 1}, 2, 2);
  const auto   key = PreviewSet::keyOf(&nodes[0]);
  set.setOutput(*exec, key, green.texture(), 1);
  ASSERT_NE(set.output(key), nullptr);
  EXPECT_EQ((*set.output(key))[0][0].w(), 4u) << "the only output so far";
  set.setOutput(*exec, key, red.texture(), 0);
  EXPECT_EQ((*set.output(key))[0][0].w(), 8u) << "a lower output replaces it";
  set.setOutput(*exec, key, blue.texture(), 2);
  EXPECT_EQ((*set.output(key))[0][0].w(), 8u) << "a higher one does not";
  // Output numbers are compared only within one node: 2 lost to 0 above, but under a new key it
  // wins.
  set.setOutput(*exec, PreviewSet::keyOf(&nodes[1]), blue.texture(), 2);
  EXPECT_EQ((*set.output(PreviewSet::keyOf(&nodes[1])))[0][0].w(), 2u) << "another node's replaces it";
}

}
