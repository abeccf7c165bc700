#include "gpu/rendertargetpool.h"
#include "platform/core/log.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Tempest;
using Vec4 = GpuExec::Vec4;

namespace {

constexpr int W = 24;
constexpr int H = 20;

struct Cell {
    int x, y;
};

// A mask with two islands: a 3x3 square, and a 2x4 block at the right edge that continues on
// the left across the wrap.
std::vector<Cell> islandCells() {
  std::vector<Cell> c;
  for(int y = 4; y <= 6; ++y)
    for(int x = 4; x <= 6; ++x)
      c.push_back({x, y});
  for(int y = 12; y <= 15; ++y)
    for(int x : {W - 1, 0})
      c.push_back({x, y});
  return c;
}

// The squared distance in pixels between two pixels across the wrap.
int tiledDistance2(Cell a, Cell b) {
  int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
  dx = std::min(dx, W - dx);
  dy = std::min(dy, H - dy);
  return dx * dx + dy * dy;
}

class Flood : public ZorvaTest::GpuExecTest {
  protected:
    void SetUp() override {
      ZorvaTest::GpuExecTest::SetUp();
      if(IsSkipped())
        return;
      std::vector<uint8_t> bytes(W * H * 4, 0);
      for(auto c : islandCells())
        for(int k = 0; k < 4; ++k)
          bytes[size_t(c.y * W + c.x) * 4 + size_t(k)] = 255;
      mask = dev().texture(TextureFormat::RGBA8, W, H, bytes.data());
    }

    bool covered(int x, int y) const {
      for(auto c : islandCells())
        if(c.x == x && c.y == y)
          return true;
      return false;
    }

    // Where the fronts of the two islands meet, the seed search may keep the farther one.
    bool nearFront(int x, int y) const {
      float d[2] = {1e9f, 1e9f};
      for(auto c : islandCells())
        d[c.y <= 6 ? 0 : 1] = std::min(d[c.y <= 6 ? 0 : 1], std::sqrt(float(tiledDistance2({x, y}, c))));
      return std::abs(d[0] - d[1]) < 1.5f;
    }

    int nearestSeed2(int x, int y) const {
      int best = 1 << 30;
      for(auto c : islandCells())
        best = std::min(best, tiledDistance2({x, y}, c));
      return best;
    }

    // Runs batches of 16 until the search converges; the index of the target holding the result.
    int converge(const PipelineLibrary::PassSet& set, RenderTarget& a, RenderTarget& b) {
      for(int batch = 0; batch < 8; ++batch) {
        const int r = exec->floodPasses(set, a, b, mask, batch == 0, 16);
        if(r >= 0)
          return r;
      }
      ADD_FAILURE() << "did not converge";
      return 0;
    }

    Texture2d mask;
};

}

// Every texel finds a seed, also across the wrap, with the check pass drawn or computed. One pixel
// a pass, a texel takes a neighbour's seed only when it is nearer to itself, so where the
// fronts of two islands meet a texel can keep a seed slightly farther than the nearest: near the
// islands the search is exact, farther out within a tenth and half a pixel.
TEST_F(Flood, SeedSearchFindsTheNearestSeed) {
  PipelineLibrary::PassSet computeCheck = ctx->pipelines.loadPassSet("dist_pipe");
  computeCheck.p2                       = {};
  const struct {
      const char*                     name;
      const PipelineLibrary::PassSet* set;
  } cases[] = {{"render check", &ctx->pipelines.dist_pipe}, {"compute check", &computeCheck}};
  ASSERT_FALSE(ctx->pipelines.dist_pipe.p2.isEmpty()) << "the software driver writes storage from fragment programs";

  for(auto& c : cases) {
    RenderTarget       a(dev(), TextureFormat::RGBA32F, W, H), b(dev(), TextureFormat::RGBA32F, W, H);
    const int          r   = converge(*c.set, a, b);
    const auto         px  = readRgba32f(r == 0 ? a.texture() : b.texture());
    size_t             bad = 0;
    std::ostringstream first;
    for(int y = 0; y < H; ++y)
      for(int x = 0; x < W; ++x) {
        const Vec4  s     = px[size_t(y * W + x)];
        const Cell  seed  = {int(std::floor(s[0] * W)), int(std::floor(s[1] * H))};
        const float found = std::sqrt(float(tiledDistance2({x, y}, seed)));
        const float best  = std::sqrt(float(nearestSeed2(x, y)));
        const bool  near  = best <= 3 ? found == best : found <= best * 1.1f + 0.5f;
        const bool  ok    = s[2] > 0 && covered(seed.x, seed.y) && near && (s[3] > 0) == covered(x, y);
        if(!ok && bad++ == 0)
          first << " first at " << x << "," << y << ": seed " << seed.x << "," << seed.y << " at " << found << " for "
                << best;
      }
    EXPECT_EQ(bad, 0u) << c.name << first.str();
  }
}

TEST_F(Flood, ResultIndexFollowsTheLastTargetWritten) {
  RenderTarget a(dev(), TextureFormat::RGBA32F, W, H), b(dev(), TextureFormat::RGBA32F, W, H);
  // Two passes cannot reach every texel: not converged, result in B.
  EXPECT_EQ(exec->distPasses(a, b, mask, true, 2), -1);
  // An odd count ends in A, and reports 0 whether it converged or not.
  EXPECT_EQ(exec->distPasses(a, b, mask, false, 3), 0);
  EXPECT_EQ(converge(ctx->pipelines.dist_pipe, a, b), 1);
  EXPECT_EQ(exec->distPasses(a, b, mask, false, 15), 0);
}

TEST_F(Flood, DistanceFieldFallsFromTheSeeds) {
  RenderTarget a(dev(), TextureFormat::RGBA32F, W, H), b(dev(), TextureFormat::RGBA32F, W, H);
  const int    r = converge(ctx->pipelines.dist_pipe, a, b);
  RenderTarget field(dev(), TextureFormat::RGBA32F, W, H);
  exec->distFinit(field, r == 0 ? a.texture() : b.texture(), 0.25f);
  const auto px = readRgba32f(field.texture());
  for(int y = 0; y < H; ++y)
    for(int x = 0; x < W; ++x) {
      // Distances in texture coordinates: the pixel offsets divided by the size per axis.
      float best = 1e9f;
      for(auto c : islandCells()) {
        float dx = float(std::abs(x - c.x)), dy = float(std::abs(y - c.y));
        dx   = std::min(dx, W - dx) / W;
        dy   = std::min(dy, H - dy) / H;
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
      }
      EXPECT_NEAR(px[size_t(y * W + x)][0], 1 - best / 0.25f, 1e-4f) << x << "," << y;
    }
}

namespace {

// The colours of the dilation test: each island its own, the rest a gradient.
Vec4 sourceColor(int x, int y) {
  if(y >= 4 && y <= 6 && x >= 4 && x <= 6)
    return {1, 0, 0, 1};
  if(y >= 12 && y <= 15 && (x == W - 1 || x == 0))
    return {0, 1, 0, 1};
  return {0, float(x) / W, float(y) / H, 0};
}

}

// The coverage of a texture set is a position bake: alpha marks the covered texels, and red is
// the position's x, 0 on a face that lies on the bounding box's lowest x.
Texture2d positionBakeCoverage(Device& device) {
  std::vector<uint8_t> bytes(W * H * 4, 0);
  for(auto c : islandCells()) {
    uint8_t* px = &bytes[size_t(c.y * W + c.x) * 4];
    px[0]       = c.y <= 6 ? 0 : 200;
    px[1]       = uint8_t(10 * c.x);
    px[2]       = uint8_t(10 * c.y);
    px[3]       = 255;
  }
  return device.texture(TextureFormat::RGBA8, W, H, bytes.data());
}

TEST_F(Flood, DilationGrowsIslandsByTheirColour) {
  std::vector<Vec4> srcPx;
  for(int y = 0; y < H; ++y)
    for(int x = 0; x < W; ++x)
      srcPx.push_back(sourceColor(x, y));
  const Texture2d src = rgba32f(W, H, srcPx);

  const struct {
      const char* name;
      Texture2d   coverage;
  } masks[] = {
      {"every channel set", mask},
      {"a position bake with an island at the lowest x", positionBakeCoverage(dev())},
  };
  for(const auto& m : masks) {
    for(int n : {1, 2, 3, 5}) {
      SCOPED_TRACE(m.name);
      RenderTarget t(dev(), TextureFormat::RGBA32F, W, H);
      RenderTargetPool::clear();
      exec->dilate(t, src, m.coverage, n);
      // The search by rings needs no ping-pong targets; the seed search returns its two to the pool.
      EXPECT_EQ(RenderTargetPool::entryCount(), n <= 2 ? 0u : 2u) << "n = " << n;
      const auto px = readRgba32f(t.texture());
      for(int y = 0; y < H; ++y)
        for(int x = 0; x < W; ++x) {
          // Near enough to an island (Euclidean for the seed search; within the square of rings,
          // nearest first, for the small radii) a texel takes the island's colour. Exactly n away
          // the seed search is decided by the rounding of the stored seed coordinates.
          Vec4 want = sourceColor(x, y);
          if(n > 2 && (nearestSeed2(x, y) == n * n || nearFront(x, y)))
            continue;
          if(!covered(x, y)) {
            int best = n <= 2 ? 1 << 30 : n * n + 1;
            for(auto c : islandCells()) {
              int dx = std::abs(x - c.x), dy = std::abs(y - c.y);
              dx = std::min(dx, W - dx);
              dy = std::min(dy, H - dy);
              if(n <= 2 && std::max(dx, dy) > n)
                continue;
              if(dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                want = sourceColor(c.x, c.y);
              }
            }
          }
          EXPECT_EQ(px[size_t(y * W + x)], want) << "n = " << n << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(Flood, DilationOfAnEmptyMaskKeepsEveryTexel) {
  const std::vector<uint8_t> none(W * H * 4, 0);
  const Texture2d            empty = dev().texture(TextureFormat::RGBA8, W, H, none.data());
  const auto                 src   = rgba32f(W, H, std::vector<Vec4>(W * H, Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  std::vector<std::string>   logged;
  Log::setOutputCallback([&](Log::Mode, const char* msg) { logged.emplace_back(msg); });
  for(int n : {2, 8}) {
    RenderTarget t(dev(), TextureFormat::RGBA32F, W, H);
    exec->dilate(t, src, empty, n);
    EXPECT_EQ(readRgba32f(t.texture()), std::vector<Vec4>(W * H, Vec4{0.1f, 0.2f, 0.3f, 0.4f})) << "n = " << n;
  }
  Log::setOutputCallback(nullptr);
  EXPECT_TRUE(logged.empty()) << logged.front();
}

// Every covered texel ends with the bounding box of its island; the block across the edge gets
// one box reaching past it.
TEST_F(Flood, IslandSearchGivesEachIslandItsBox) {
  RenderTarget a(dev(), TextureFormat::RGBA32F, W, H), b(dev(), TextureFormat::RGBA32F, W, H);
  const int    r  = converge(ctx->pipelines.fill_pipe, a, b);
  const auto   px = readRgba32f(r == 0 ? a.texture() : b.texture());
  for(int y = 0; y < H; ++y)
    for(int x = 0; x < W; ++x) {
      const Vec4        t    = px[size_t(y * W + x)];
      const int         minX = int(std::lround(t[0] * 4 * W - W)), minY = int(std::lround(t[1] * 4 * H - H));
      const int         sizeX = int(std::lround(t[2] * 4 * W)), sizeY = int(std::lround(t[3] * 4 * H));
      const std::string at = std::to_string(x) + "," + std::to_string(y);
      if(!covered(x, y)) {
        EXPECT_TRUE(sizeX == 0 || sizeY == 0) << at;
        continue;
      }
      if(y <= 6) {
        EXPECT_EQ((std::array<int, 4>{minX, minY, sizeX, sizeY}), (std::array<int, 4>{4, 4, 3, 3})) << at;
        continue;
      }
      EXPECT_EQ(minY, 12) << at;
      EXPECT_EQ(sizeY, 4) << at;
      EXPECT_EQ(sizeX, 2) << at;
      EXPECT_TRUE(minX == -1 || minX == W - 1) << at << " box from " << minX;
    }
}
