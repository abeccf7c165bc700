#include "gpu/channelset.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ChannelSet, DefaultHasTheDefaultFormatAndIsEmpty) {
  ChannelSet set;
  EXPECT_EQ(set.format, (PixelFormat{1024, 1024, 8, 0, false}));
  EXPECT_EQ(set.size(), 0u);
  // A set without entries is empty whatever its format says: nothing can be read from it.
  EXPECT_TRUE(set.isEmpty());
  EXPECT_THROW(set[0], std::out_of_range);
}

TEST(ChannelSet, NamesAndScalarChannels) {
  const std::tuple<uint8_t, const char*, bool> cases[] = {
      {0, "Albedo", false}, {1, "Normal", false},      {2, "Metallic", true},   {3, "Roughness", true},
      {4, "Ambient", true}, {5, "Displacement", true}, {6, "Emmission", false}, {7, "", false},
  };
  for(auto [ch, name, scalar] : cases) {
    EXPECT_EQ(channelName(ch), name);
    EXPECT_EQ(isScalarChannel(ch), scalar) << int(ch);
  }
}

TEST(ChannelSetDeathTest, InvalidChannelIsFatal) {
  EXPECT_DEATH(channelName(8), "unreachable");
  EXPECT_DEATH(isScalarChannel(200), "unreachable");
}

// A measured range describes the image it was measured on: a new image in the slot has none until
// it is measured, and only that slot's goes.
TEST(ChannelSet, SettingAnImageClearsItsMeasuredRange) {
  ChannelTargets row;
  row.setRedRange(TextureChannel::Displacement, RedRange{0.25f, 0.75f});
  row.setRedRange(TextureChannel::Roughness, RedRange{0.5f, 0.5f});
  row.set(TextureChannel::Displacement, RenderTarget());
  EXPECT_FALSE(row.redRange(TextureChannel::Displacement).has_value());
  ASSERT_TRUE(row.redRange(TextureChannel::Roughness).has_value());
  EXPECT_EQ(row.redRange(TextureChannel::Roughness)->lo, 0.5f);
}
