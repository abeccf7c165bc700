// The fill-mapping passes against the same formulas on the CPU, evaluated over the box texture
// the island search left.
#include "tests/gpu/cpuimage.h"
#include "tests/gpu/execfixture.h"
#include "tests/gpu/proceduralreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace Tempest;
using Vec4 = GpuExec::Vec4;

namespace {

// Powers of two, so that box coordinates in texture space are exact on both sides.
constexpr uint32_t W = 64;
constexpr uint32_t H = 32;

// Corners in texels. x may run past W - 1, as in the island from 62 to 65, because SetUp wraps it
// when filling the mask; y is not wrapped and must stay below H.
struct Rect {
    int x0, y0, x1, y1; // inclusive
};

// A box, a block across the right edge, a stripe around the whole width, a single texel and a
// wide box.
const Rect Islands[] = {
    {4, 3, 9, 7}, {62, 20, 65, 23}, {0, 12, int(W) - 1, 13}, {30, 28, 30, 28}, {40, 2, 50, 9},
};

// An island's bounds in texture coordinates, with hi one texel past the last: columns 4 to 9 give
// lo 4/64 and hi 10/64. A box across the edge reaches below 0 or above 1.
struct Box {
    bool  present = false;
    float lo[2]   = {};
    float hi[2]   = {};
};

// The CPU side of the island's random value: the box's four edges in pixels, then the disorder,
// are folded into one hash. Expected values match the GPU's only if this order stays the same.
uint32_t islandHash(const Box& b, float disorder) {
  float c[2], shift[2];
  for(int k = 0; k < 2; ++k) {
    c[k]     = (b.lo[k] + b.hi[k]) * 0.5f;
    // Moves the box by whole textures so that its centre falls in [0, 1), which gives both wrapped
    // forms of a box the same hash. Columns 62 to 66 have their centre at 1, so the shift is -1
    // and the edges become -2 and 2, the same as for a box already stored as -2 to 2.
    shift[k] = (c[k] - std::floor(c[k])) - c[k];
  }
  const float   size[2] = {float(W), float(H)};
  const int32_t px[4]   = {int32_t((b.lo[0] + shift[0]) * size[0]), int32_t((b.lo[1] + shift[1]) * size[1]),
                           int32_t((b.hi[0] + shift[0]) * size[0]), int32_t((b.hi[1] + shift[1]) * size[1])};
  uint32_t      h       = 0;
  for(int32_t v : px)
    h = ProceduralRef::hash(uint32_t(v) ^ h);
  // The float's bits are hashed, not its integer part, so that fractional disorders such as 0.37
  // count too.
  return ProceduralRef::hash(std::bit_cast<uint32_t>(disorder) ^ h);
}

// Kept for looking at: each texel as an 8 x 8 block, alpha forced opaque.
void savePng(const std::vector<Vec4>& px, const char* name) {
  constexpr uint32_t S = 8;
  Pixmap             out(W * S, H * S, Pixmap::Format::RGBA);
  auto*              dst = static_cast<uint8_t*>(out.data());
  for(uint32_t y = 0; y < H * S; ++y)
    for(uint32_t x = 0; x < W * S; ++x)
      for(size_t k = 0; k < 4; ++k) {
        // Gradient values can lie outside 0 to 1, so they are clamped before the conversion to 8
        // bits.
        const float v                        = k == 3 ? 1.f : std::clamp(px[(y / S) * W + x / S][k], 0.f, 1.f);
        dst[(size_t(y) * W * S + x) * 4 + k] = uint8_t(std::lround(v * 255));
      }
  out.save(std::string(ZORVA_BIN_DIR) + "/../" + name);
}

// Wraps into [0, 1) for negative values too: -0.25 gives 0.75, and a box centre at exactly 1 gives
// 0.
float fractOf(float v) { return v - std::floor(v); }

// SetUp runs the island search once and decodes its result into boxes. The tests then run a pass
// over the same search texture and compare it with values computed from those boxes, so they check
// the passes and not the search, apart from the first test.
class FillMapping : public ZorvaTest::GpuExecTest {
  protected:
    void SetUp() override {
      ZorvaTest::GpuExecTest::SetUp();
      if(IsSkipped())
        return;
      std::vector<uint8_t> bytes(W * H * 4, 0);
      for(const Rect& r : Islands)
        for(int y = r.y0; y <= r.y1; ++y)
          for(int x = r.x0; x <= r.x1; ++x)
            for(size_t k = 0; k < 4; ++k)
              bytes[(size_t(y) * W + size_t(x % int(W))) * 4 + k] = 255;
      mask = dev().texture(TextureFormat::RGBA8, W, H, bytes.data());

      // The island search as the executor runs it: 16-bit targets, batches of 8.
      a     = RenderTarget(dev(), TextureFormat::RGBA16, W, H);
      b     = RenderTarget(dev(), TextureFormat::RGBA16, W, H);
      // The result stays negative until the search converges, then names the target that holds the
      // boxes: 0 for a, otherwise b. Only the first batch passes true, so later ones carry on from
      // the targets' contents. The limit of W * H passes, 256 batches, ends a search that does not
      // converge.
      int r = -1;
      for(int n = 0; r < 0 && n < int(W * H); n += 8)
        r = exec->fillPasses(a, b, mask, n == 0, 8);
      // A fatal failure here keeps the test body from running with fill still null.
      ASSERT_GE(r, 0);
      fill = r == 0 ? &a : &b;

      const auto raw = dev().readTexels(fill->texture());
      boxes.resize(W * H);
      for(size_t i = 0; i < W * H; ++i) {
        uint16_t t[4];
        std::memcpy(t, raw.data() + i * 8, 8);
        const float size[2] = {float(W), float(H)};
        float       lo[2], ext[2];
        for(int k = 0; k < 2; ++k) {
          // Undoes the stored form, (lo + size) / (4 * size) in 16 bits, which leaves room for
          // boxes that start up to one texture before 0. Column 4 is stored as 68 / 256, or 17408,
          // and decodes to about 68.001 - 64; adding 0.5 before the floor rounds it to 4.
          lo[k]  = std::floor(float(t[k]) / 65535.f * 4.f * size[k] - size[k] + 0.5f);
          ext[k] = std::floor(float(t[k + 2]) / 65535.f * 4.f * size[k] + 0.5f);
        }
        Box& box = boxes[i];
        // A zero extent on either axis marks a texel without an island; its box keeps present
        // false.
        if(ext[0] == 0 || ext[1] == 0)
          continue;
        box.present = true;
        for(int k = 0; k < 2; ++k) {
          box.lo[k] = lo[k] / size[k];
          box.hi[k] = (lo[k] + ext[k]) / size[k];
          // An island that wraps onto itself has no real edge, so its box grows to the lowest
          // start that can be stored, -size, and past two textures in extent. It is taken as
          // exactly one texture, 0 to 1, on that axis.
          if(lo[k] == -size[k] && ext[k] > 2 * size[k]) {
            box.lo[k] = 0;
            box.hi[k] = 1;
          }
        }
      }
    }

    const Box& boxAt(uint32_t x, uint32_t y) const { return boxes[size_t(y) * W + x]; }

    // Draws into a new 32-bit float target, so values come back neither clamped nor rounded to 8
    // bits and several tests can compare with a tolerance of 0.
    std::vector<Vec4> run(const std::function<void(RenderTarget&)>& pass) {
      RenderTarget out(dev(), TextureFormat::RGBA32F, W, H);
      pass(out);
      return readRgba32f(out.texture());
    }

    Texture2d        mask;
    RenderTarget     a, b;
    RenderTarget*    fill = nullptr;
    std::vector<Box> boxes;
};

TEST_F(FillMapping, IslandSearchFoundTheFixture) {
  // The box of the plain rectangle and the stripe's box across the whole width.
  const Box& r = boxAt(5, 4);
  ASSERT_TRUE(r.present);
  EXPECT_EQ(r.lo[0] * W, 4);
  // 10 and not 9, since hi lies one past the last column; likewise 8 for the last row, 7.
  EXPECT_EQ(r.hi[0] * W, 10);
  EXPECT_EQ(r.hi[1] * H, 8);
  const Box& stripe = boxAt(20, 12);
  ASSERT_TRUE(stripe.present);
  EXPECT_EQ(stripe.lo[0], 0.f);
  EXPECT_EQ(stripe.hi[0], 1.f);
  EXPECT_FALSE(boxAt(20, 20).present);
}

// mode is what the pass is given and acts the mode it should behave as: 7 is clamped to 2 and -3
// to 0.
TEST_F(FillMapping, SizeFollowsTheModeClampedToItsRange) {
  struct Case {
      int mode;
      int acts;
  };
  for(const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 2}, Case{-3, 0}}) {
    const auto px   = run([&](RenderTarget& t) { exec->fillToSize(t, fill->texture(), c.mode); });
    const auto want = [&](uint32_t x, uint32_t y) {
      const Box& box = boxAt(x, y);
      if(!box.present)
        return Vec4{0, 0, 0, 0};
      // Sides are fractions of the texture, not pixels. The 6 x 5 box measures 6/64 = 0.09375 by
      // 5/32 = 0.15625, so mode 0 yields its height although it is wider in pixels.
      const float sx = box.hi[0] - box.lo[0], sy = box.hi[1] - box.lo[1];
      const float v = c.acts == 0 ? std::max(sx, sy) : c.acts == 1 ? sx : sy;
      return Vec4{v, v, v, v};
    };
    EXPECT_EQ(ZorvaTest::mismatches(px, W, H, want, 0.f), "") << "mode " << c.mode;
  }
  // The stripe counts as one texture wide.
  const auto px = run([&](RenderTarget& t) { exec->fillToSize(t, fill->texture(), 1); });
  EXPECT_EQ(px[12 * W + 33][0], 1.f);
}

// The centre is wrapped: the block across the edge spans columns 62 to 66, centre 64/64, and so
// gives x = 0.
TEST_F(FillMapping, PositionIsTheBoxCentreWithAlphaZeroAndOpaqueBlackOutside) {
  const auto px   = run([&](RenderTarget& t) { exec->fillToPosition(t, fill->texture()); });
  const auto want = [&](uint32_t x, uint32_t y) {
    const Box& box = boxAt(x, y);
    if(!box.present)
      return Vec4{0, 0, 0, 1};
    return Vec4{fractOf((box.lo[0] + box.hi[0]) * 0.5f), fractOf((box.lo[1] + box.hi[1]) * 0.5f), 0, 0};
  };
  EXPECT_EQ(ZorvaTest::mismatches(px, W, H, want, 0.f), "");
}

TEST_F(FillMapping, RandomValueIsBitExactInGreyAndColour) {
  for(const float disorder : {0.f, 0.37f, 12.5f}) {
    const auto grey = run([&](RenderTarget& t) { exec->fillToRandom(t, fill->texture(), true, disorder); });
    const auto rgba = run([&](RenderTarget& t) { exec->fillToRandom(t, fill->texture(), false, disorder); });
    for(uint32_t y = 0; y < H; ++y)
      for(uint32_t x = 0; x < W; ++x) {
        const Box& box = boxAt(x, y);
        Vec4       g = {0, 0, 0, 0}, c = {0, 0, 0, 0};
        if(box.present) {
          uint32_t h = islandHash(box, disorder);
          g = Vec4{ProceduralRef::floatConstruct(h), ProceduralRef::floatConstruct(h), ProceduralRef::floatConstruct(h),
                   ProceduralRef::floatConstruct(h)};
          // The value is taken before the hash advances, so red equals the grey result and the
          // other channels follow from rehashing with 27.
          for(float& v : c) {
            v = ProceduralRef::floatConstruct(h);
            h = ProceduralRef::hash(h ^ 27u);
          }
        }
        ASSERT_EQ(grey[y * W + x], g) << x << "," << y << " disorder " << disorder;
        ASSERT_EQ(rgba[y * W + x], c) << x << "," << y << " disorder " << disorder;
      }
    if(disorder == 0.f)
      savePng(rgba, "fill-to-random.png");
  }
}

TEST_F(FillMapping, RandomValueIsOnePerIsland) {
  // Every texel of the block across the edge has the same value, on both sides of the edge.
  const auto px = run([&](RenderTarget& t) { exec->fillToRandom(t, fill->texture(), true, 0.f); });
  for(uint32_t y = 20; y <= 23; ++y)
    for(uint32_t x : {62u, 63u, 0u, 1u})
      EXPECT_EQ(px[y * W + x], px[20 * W + 62]) << x << "," << y;
}

TEST_F(FillMapping, ColorIsReadAtTheBoxCentre) {
  const ZorvaTest::Image colours = ZorvaTest::pattern(16, 16, 7, 0.f, 1.f);
  const Texture2d        tex     = rgba32f(16, 16, colours.px);
  const auto             px      = run([&](RenderTarget& t) { exec->fillToColor(t, fill->texture(), tex); });
  const auto             want    = [&](uint32_t x, uint32_t y) {
    const Box& box = boxAt(x, y);
    if(!box.present)
      return Vec4{0, 0, 0, 0};
    // The whole island takes one filtered sample. The tolerance leaves room for the GPU's filter
    // weights being less precise than the CPU's.
    return colours.linear(fractOf((box.lo[0] + box.hi[0]) * 0.5f), fractOf((box.lo[1] + box.hi[1]) * 0.5f));
  };
  EXPECT_EQ(ZorvaTest::mismatches(px, W, H, want, 1e-3f), "");
}

TEST_F(FillMapping, GradientRunsAcrossEachBoxAtItsAngle) {
  const ZorvaTest::Image angles = ZorvaTest::pattern(8, 8, 3, 0.f, 1.f);
  const Texture2d        tex    = rgba32f(8, 8, angles.px);
  struct Case {
      float mul, var, bbox, disorder;
  };
  for(const Case c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 0}, Case{0.25f, 0.1f, 1, 3}, Case{0.5f, 0.3f, 0.5f, 1}}) {
    const auto px =
        run([&](RenderTarget& t) { exec->fillToGradient(t, fill->texture(), tex, c.mul, c.var, c.bbox, c.disorder); });
    const auto want = [&](uint32_t x, uint32_t y) {
      const Box& box = boxAt(x, y);
      if(!box.present)
        return Vec4{0, 0, 0, 0};
      const float sx = box.hi[0] - box.lo[0], sy = box.hi[1] - box.lo[1];
      const float cx = fractOf((box.lo[0] + box.hi[0]) * 0.5f), cy = fractOf((box.lo[1] + box.hi[1]) * 0.5f);
      const float rnd = ProceduralRef::floatConstruct(islandHash(box, c.disorder));
      // The angle is in turns until the factor 2π. The random part is centred, so var 0.1 turns an
      // island by up to a tenth of a turn either way.
      const float a   = (angles.linear(cx, cy)[0] * c.mul + (2 * rnd - 1) * c.var) * 6.28318530718f;
      float       tx = (float(x) + 0.5f) / W, ty = (float(y) + 0.5f) / H;
      // Brings the texel to the side of the edge where its box lies. For a box from 62/64 to
      // 66/64, column 0 has its centre at 0.5/64 and moves to 64.5/64, which is 2.5/4 across the
      // box.
      if(tx < box.lo[0])
        tx += 1;
      if(tx > box.hi[0])
        tx -= 1;
      if(ty < box.lo[1])
        ty += 1;
      if(ty > box.hi[1])
        ty -= 1;
      // Position in the box relative to its centre. At angle 0 the first column of a box six wide
      // gives 0.5/6 - 0.5, hence a ramp value of about 0.083.
      const float p[2] = {(tx - box.lo[0]) / sx - 0.5f, (ty - box.lo[1]) / sy - 0.5f};
      const float v    = std::cos(a) * p[0] - std::sin(a) * p[1] + 0.5f;
      // bbox blends from a ramp that spans 0 to 1 in any box (0) to one scaled by the box's longer
      // side (1).
      const float r    = v + (v * std::max(sx, sy) - v) * c.bbox;
      return Vec4{r, r, r, r};
    };
    EXPECT_EQ(ZorvaTest::mismatches(px, W, H, want, 2e-3f), "") << "mul " << c.mul << " var " << c.var;
    if(c.mul == 0.25f)
      savePng(px, "fill-to-gradient.png");
  }
}

// One colour a source; the island's random value picks it by the thresholds of the count.
TEST_F(FillMapping, MapPicksASourcePerIslandByThresholds) {
  // Sources of one texel make the result independent of where the pass samples, so only the choice
  // of source is tested. The last alpha of 0.5 shows that alpha is carried over.
  const Vec4        colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  GpuExec::Textures sources;
  for(const Vec4& c : colours)
    sources.push_back(rgba32f(1, 1, {c}));
  // Thresholds are strict, so a value of exactly 0.5 keeps source 0 of two. A value of 0.7 picks
  // source 1 of two but source 2 of three or four.
  const auto pick = [](size_t count, float d) -> size_t {
    switch(count) {
    case 1:
      return 0;
    case 2:
      return d > 0.5f ? 1 : 0;
    case 3:
      return d > 0.66f ? 2 : d > 0.33f ? 1 : 0;
    default:
      return d > 0.75f ? 3 : d > 0.5f ? 2 : d > 0.25f ? 1 : 0;
    }
  };
  std::map<size_t, int> chosen;
  for(size_t count = 1; count <= 4; ++count)
    for(const float disorder : {0.f, 1.f, 2.f, 3.f, 4.f, 5.f}) {
      // All four sources are passed whatever the count, so one beyond the count would show up as a
      // wrong colour.
      const auto px   = run([&](RenderTarget& t) { exec->fillMap(t, fill->texture(), disorder, sources, count); });
      const auto want = [&](uint32_t x, uint32_t y) {
        const Box& box = boxAt(x, y);
        if(!box.present)
          return Vec4{0, 0, 0, 0};
        const size_t s = pick(count, ProceduralRef::floatConstruct(islandHash(box, disorder)));
        // Counted only with four sources, to prove below that the islands and disorders used here
        // reach all four branches.
        if(count == 4)
          ++chosen[s];
        return colours[s];
      };
      EXPECT_EQ(ZorvaTest::mismatches(px, W, H, want, 0.f), "") << count << " sources, disorder " << disorder;
    }
  EXPECT_EQ(chosen.size(), 4u) << "the fixture should reach every source";
}

// A source of the box's own size lands texel for texel on the island.
TEST_F(FillMapping, MapStretchesTheSourceOverTheBox) {
  // 6 x 5 matches the island at columns 4 to 9 and rows 3 to 7. Texel centres then coincide,
  // column 4 sampling at 0.5/6, so linear filtering returns source texels unmixed.
  const ZorvaTest::Image image = ZorvaTest::pattern(6, 5, 11, 0.f, 1.f);
  const Texture2d        tex   = rgba32f(6, 5, image.px);
  const auto             px    = run([&](RenderTarget& t) { exec->fillMap(t, fill->texture(), 0.f, {tex}, 1); });
  for(uint32_t y = 3; y <= 7; ++y)
    for(uint32_t x = 4; x <= 9; ++x)
      for(size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(px[y * W + x][k], image.at(int(x) - 4, int(y) - 3)[k], 1e-4f) << x << "," << y;
}

TEST_F(FillMapping, MapWithoutSourcesClears) {
  RenderTarget out(dev(), TextureFormat::RGBA32F, W, H);
  // Filled with ones first, so the zeros expected below can only come from fillMap.
  exec->clear(out, {1, 1, 1, 1});
  exec->fillMap(out, fill->texture(), 0.f, {}, 0);
  EXPECT_EQ(readRgba32f(out.texture()), std::vector<Vec4>(W * H, Vec4{0, 0, 0, 0}));
}

}
