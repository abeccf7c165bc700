/*
 * Tests how pictures become icons and atlas sprites, without a GPU. An icon stores its picture at
 * several sizes in an atlas, for a normal and a disabled look, and hands out the size that suits a
 * requested box. The atlas tests cover packing, growth by pages and the cache of glyphs, whose
 * entries are tied to the lifetime of their font face.
 */
#include "platform/image/pixmap.h"
#include "platform/ui/icon.h"
#include "platform/ui/textureatlas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>

using namespace Tempest;

namespace {

Pixmap solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Pixmap p(w, h, Pixmap::Format::RGBA);
  auto*  px = static_cast<uint8_t*>(p.data());
  for(size_t i = 0; i < size_t(w) * h; ++i) {
    px[i * 4]     = r;
    px[i * 4 + 1] = g;
    px[i * 4 + 2] = b;
    px[i * 4 + 3] = a;
  }
  return p;
}

// Returns the message of a runtime_error, or an empty string when nothing is thrown. Searching the
// empty string for a path finds nothing, so a missing error fails the check too.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch(const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

}

TEST(Icon, KeepsItsSizeAndItsHalvingsDownTo16) {
  struct Case {
      uint32_t              side;
      std::vector<uint32_t> sizes;
  };
  // Halving stops before a side would drop below 16: 48 gives 24 but not 12. A picture already
  // under 16 keeps its own size.
  const Case cases[] = {{64, {64, 32, 16}}, {48, {48, 24}}, {20, {20}}, {12, {12}}};
  for(const auto& c : cases) {
    TextureAtlas          atlas;
    Icon                  icon(solid(c.side, c.side, 200, 10, 10), atlas);
    std::vector<uint32_t> got;
    for(const auto& s : icon.levels(Icon::Normal))
      got.push_back(s.w());
    EXPECT_EQ(got, c.sizes) << c.side;
    EXPECT_EQ(icon.levels(Icon::Disabled).size(), c.sizes.size());
  }
}

TEST(Icon, GivesTheLargestSizeThatFitsElseTheSmallest) {
  TextureAtlas atlas;
  Icon         icon(solid(64, 64, 0, 0, 255), atlas);
  struct Case {
      int      w, h;
      uint32_t side;
  };
  // Both sides must fit: 63x100 can't hold 64 and gets 32. Boxes smaller than every level, even
  // 0x0, get 16.
  for(const Case c : {Case{100, 100, 64}, Case{64, 64, 64}, Case{63, 100, 32}, Case{40, 33, 32}, Case{31, 31, 16},
                      Case{16, 16, 16}, Case{8, 8, 16}, Case{0, 0, 16}}) {
    EXPECT_EQ(icon.sprite(c.w, c.h).w(), c.side) << c.w << "x" << c.h;
    EXPECT_EQ(icon.sprite(c.w, c.h, Icon::Disabled).w(), c.side);
  }
  EXPECT_FALSE(icon.sprite(64, 64) == icon.sprite(64, 64, Icon::Disabled));
}

TEST(Icon, MissingOrCorruptPicturesAreNamed) {
  TextureAtlas atlas;
  EXPECT_NE(errorOf([&] { Icon i("/nonexistent/icon.png", atlas); }).find("/nonexistent/icon.png"), std::string::npos);
  const std::string corrupt = ::testing::TempDir() + "corrupt-icon.png";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(corrupt) << "\x89PNG but nothing else";
  EXPECT_NE(errorOf([&] { Icon i(corrupt, atlas); }).find(corrupt), std::string::npos);
  EXPECT_NE(errorOf([&] { atlas.load(corrupt); }).find(corrupt), std::string::npos);
}

TEST(TextureAtlas, PlacesSpritesApartAndAddsPagesWhenFull) {
  // With its border a 30-texel sprite takes 32, so a 64-texel page holds four and the fifth opens
  // a second page.
  TextureAtlas atlas(64);
  const Sprite a = atlas.load(solid(30, 30, 255, 0, 0));
  const Sprite b = atlas.load(solid(30, 30, 0, 255, 0));
  const Sprite c = atlas.load(solid(30, 30, 0, 0, 255));
  EXPECT_EQ(atlas.pageCount(), 1u);
  // One texel of border around each: neighbours are two texels apart.
  EXPECT_GE(b.rect().x - a.rect().right(), 2);
  EXPECT_GE(c.rect().y - a.rect().bottom(), 2);
  atlas.load(solid(30, 30, 9, 9, 9));
  EXPECT_EQ(atlas.pageCount(), 1u);
  atlas.load(solid(30, 30, 9, 9, 9));
  EXPECT_EQ(atlas.pageCount(), 2u);
  // Larger than a page: a page of its own.
  const Sprite big = atlas.load(solid(100, 70, 1, 2, 3));
  EXPECT_EQ(big.w(), 100u);
  EXPECT_GE(big.pageWidth(), 102u);
  EXPECT_TRUE(atlas.load(Pixmap()).isEmpty());
  EXPECT_THROW(a.pageTexture(), std::logic_error);
}

TEST(TextureAtlas, GlyphsOfAFaceThatIsGoneAreNeverHandedOut) {
  TextureAtlas                 atlas;
  const uint8_t                coverage[4] = {255, 128, 64, 0};
  // The key holds this token's address. As `first` stays alive, `second` must have another
  // address, yet it is looked up under the same key, so only the token can tell the two faces
  // apart.
  auto                         first       = std::make_shared<const char>(0);
  const TextureAtlas::GlyphKey key{first.get(), 18 * 64, U'a'};
  const Sprite                 s = atlas.addGlyph(key, first, coverage, 2, 2, 2);
  ASSERT_NE(atlas.findGlyph(key, first), nullptr);
  EXPECT_EQ(*atlas.findGlyph(key, first), s);
  // A later face at the same address has another token.
  auto second = std::make_shared<const char>(0);
  EXPECT_EQ(atlas.findGlyph(key, second), nullptr);
  // The failed lookup also dropped the stale glyph.
  EXPECT_EQ(atlas.glyphCount(), 0u);
  EXPECT_TRUE(atlas.addGlyph(key, second, coverage, 0, 2, 2).isEmpty()) << "an empty glyph has no sprite";
}
