/*
 * Checks the table that holds baked maps by material set, tile and kind, and the texture format
 * chosen for each kind. Writing goes through at, which grows the table and hands back a slot to
 * assign into, while find only looks and gives null until that slot holds a texture. The merge
 * test fills two tables this way, then tells shared, replaced and kept maps apart by pointer and
 * by width.
 */
#include "paint/meshmaps.h"

#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

using Paint::MeshMaps;
using Tempest::TextureFormat;

namespace {

class MeshMapsTable : public ZorvaTest::GpuTest {
  protected:
    RenderTarget map(uint32_t size) { return RenderTarget(dev(), TextureFormat::R16, size, size); }
};

}

TEST(MeshMapFormat, EachKindHasItsBakeFormat) {
  // Indexed by kind, holding the format's numeric value; the last three kinds, like the
  // out-of-range 255 below, give 0.
  const uint8_t expected[] = {8, 8, 5, 5, 4, 5, 0, 0, 0};
  for(uint8_t kind = 0; kind < std::size(expected); ++kind)
    EXPECT_EQ(uint8_t(Paint::meshMapFormat(kind)), expected[kind]) << "kind " << int(kind);
  EXPECT_EQ(uint8_t(Paint::meshMapFormat(255)), 0);
}

TEST_F(MeshMapsTable, FindNeverGrowsTheTableAndAtDoes) {
  MeshMaps maps;
  EXPECT_EQ(maps.find(0, 0, MeshMaps::Ambient), nullptr);
  EXPECT_EQ(maps.find(2, 3, MeshMaps::Thickness), nullptr);
  EXPECT_EQ(maps.setCount(), 0u);

  RenderTarget& slot = maps.at(1, 2, MeshMaps::Ambient);
  EXPECT_TRUE(slot.isEmpty());
  // Asking for set 1, tile 2 makes sets 0 and 1, and tiles 0 to 2 in set 1 alone, so set 0 stays
  // without tiles.
  EXPECT_EQ(maps.setCount(), 2u);
  EXPECT_EQ(maps.tileCount(1), 3u);
  EXPECT_EQ(maps.tileCount(0), 0u);
  EXPECT_EQ(maps.find(1, 2, MeshMaps::Ambient), nullptr) << "an empty slot is not a map";

  slot = map(8);
  EXPECT_EQ(maps.find(1, 2, MeshMaps::Ambient), &slot);
  EXPECT_EQ(maps.find(1, 2, MeshMaps::Thickness), nullptr);
  EXPECT_EQ(maps.find(1, 3, MeshMaps::Ambient), nullptr);
  EXPECT_EQ(maps.tileCount(1), 3u) << "find past the tiles left the table as it was";
  EXPECT_EQ(&maps.at(1, 2, MeshMaps::Ambient), &slot);
  EXPECT_THROW(maps.at(0, 0, MeshMaps::None), std::out_of_range);
}

TEST_F(MeshMapsTable, MergeSetSharesMapsAndKeepsWhatTheOtherLacks) {
  MeshMaps mine;
  mine.at(0, 0, MeshMaps::Ambient)   = map(8);
  mine.at(0, 2, MeshMaps::Ambient)   = map(8);
  mine.at(0, 1, MeshMaps::Thickness) = map(8);
  // Taken before both merges, so the later comparisons also prove that growing the set list leaves
  // these maps at their addresses.
  const RenderTarget* keptTile       = mine.find(0, 2, MeshMaps::Ambient);
  const RenderTarget* keptSlot       = mine.find(0, 1, MeshMaps::Thickness);

  MeshMaps baked;
  baked.reserveTiles(2, 1, 1);
  baked.at(1, 1, MeshMaps::Ambient)  = map(16);
  baked.at(1, 0, MeshMaps::Position) = RenderTarget(dev(), TextureFormat::RGBA16, 4, 4);
  baked.at(0, 0, MeshMaps::Ambient)  = map(16); // another set: not merged

  mine.mergeSet(1, baked);
  ASSERT_EQ(mine.setCount(), 2u);
  EXPECT_EQ(mine.tileCount(1), 2u);
  EXPECT_EQ(mine.find(1, 1, MeshMaps::Ambient), baked.find(1, 1, MeshMaps::Ambient)) << "shared, not copied";
  EXPECT_EQ(mine.find(1, 0, MeshMaps::Position)->format(), TextureFormat::RGBA16);
  EXPECT_EQ(mine.find(0, 0, MeshMaps::Ambient)->w(), 8u);

  // Fewer tiles in the other table: this table's extra tiles and its other slots stay.
  MeshMaps fewer;
  // This creates tiles 0 and 1, with tile 0 empty: the merge replaces tile 1's 8-wide slot state
  // with the 32-wide map, but an empty slot must not erase tile 0's map.
  fewer.at(0, 1, MeshMaps::Ambient) = map(32);
  mine.mergeSet(0, fewer);
  EXPECT_EQ(mine.tileCount(0), 3u);
  EXPECT_EQ(mine.find(0, 2, MeshMaps::Ambient), keptTile);
  EXPECT_EQ(mine.find(0, 1, MeshMaps::Thickness), keptSlot);
  EXPECT_EQ(mine.find(0, 1, MeshMaps::Ambient)->w(), 32u);
  EXPECT_EQ(mine.find(0, 0, MeshMaps::Ambient)->w(), 8u);
}
