// Drawing strokes on the GPU: dab batches, symmetry, the dab shading against its formula,
// incremental drawing, the segment brush, the mesh brush and the fill tool.

#include "platform/gfx/faultinjection.h"
#include "tests/paint/brushfixture.h"
#include "tests/paint/logcapture.h"
#include "tests/ui/widgets/meshfixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Tempest;
using ZorvaTest::LogCapture;

namespace {

// Records the size of every batch it draws.
class CountingBrush : public BrushExec {
  public:
    using BrushExec::BrushExec;
    std::vector<size_t> batches;

  protected:
    void flush() override {
      if(pendingDabs() > 0)
        batches.push_back(pendingDabs());
      BrushExec::flush();
    }
};

// The brush's radial falloff at distance r in radii: 1 inside the hard core, 0 at the rim.
float falloff(float r, float hardness) {
  return 1 - std::clamp((r - hardness) / std::max(1 - hardness, 1e-6f), 0.f, 1.f);
}

// A UV stroke along y = 0.5 with dabs every `step` of the UV square.
Paint::Stroke uvLine(float x0, float x1, float step, float size) {
  Paint::Stroke s;
  s.uvSpace = 1;
  s.unit    = step;
  s.spacing = 1;
  s.size    = size / step;
  s.points  = {{x0, 0.5f, 0}, {x1, 0.5f, 0}};
  return s;
}

class Brushes : public ZorvaTest::BrushTest {
  protected:
    // A plane of cells x cells squares per UV tile over tiles (0, 0) and (1, 0), two triangles
    // each, normal +z; positions equal texture coordinates, so the bounds are 2 x 1.
    Mesh gridOverTwoTiles(int cells) {
      Mesh m;
      m.name = "grid";
      m.materials.resize(1);
      m.materials[0].name  = "Grid";
      m.materials[0].tiles = {{0, 0}, {1, 0}};
      auto& ch             = m.chunks.emplace_back();
      auto  v              = [](float u, float w) {
        MeshVertex r = MeshFixture::vertex(u, w, 0, u, w);
        r.normal[2]  = 1;
        return r;
      };
      const float d = 1.f / float(cells);
      for(int j = 0; j < cells; ++j)
        for(int i = 0; i < 2 * cells; ++i) {
          const float u = float(i) * d, w = float(j) * d;
          MeshFixture::addTriangle(ch, v(u, w), v(u + d, w), v(u + d, w + d));
          MeshFixture::addTriangle(ch, v(u, w), v(u + d, w + d), v(u, w + d));
        }
      return loaded(m);
    }
};

}

TEST(BrushSymmetry, CasesInDrawingOrder) {
  struct Case {
      uint32_t              axes;
      bool                  uv;
      std::vector<uint32_t> cases;
  };
  const Case cases[] = {
      {0, true, {0}},
      {Symmetry::X, true, {0, 1}},
      {Symmetry::X | Symmetry::Y, true, {0, 2, 1, 3}},
      {Symmetry::Z, true, {0}},
      {Symmetry::X | Symmetry::Z, true, {0, 1}},
      {Symmetry::Z, false, {0, 4}},
      {7, false, {0, 4, 2, 6, 1, 5, 3, 7}},
  };
  for(const auto& c : cases)
    EXPECT_EQ(BrushExec::symmetryCases(c.axes, c.uv), c.cases) << c.axes << (c.uv ? " in UV space" : " on the mesh");
}

TEST(BrushBuffer, RoundedUpToTheOffsetAlignment) {
  EXPECT_EQ(BrushExec::uniformBufferSize(12288, 0), 12288u);
  EXPECT_EQ(BrushExec::uniformBufferSize(12288, 256), 12288u);
  EXPECT_EQ(BrushExec::uniformBufferSize(12288, 5000), 15000u);
}

TEST_F(Brushes, SixHundredDabsFlushInThreeBatches) {
  const Mesh    mesh;
  CountingBrush brush(*ctx);
  auto          target = floatTarget(64, 64);
  // 600.5 steps long: dabs 0 to 599.
  const auto     stroke = uvLine(0, 600.5f / 1024.f, 1.f / 1024.f, 1.f / 64.f);
  LogCapture     log;
  const uint64_t before = brush.submissions();
  brush.exec(target, mesh, stroke, 0, {}, 0);
  EXPECT_EQ(brush.batches, (std::vector<size_t>{257, 257, 86}));
  EXPECT_EQ(brush.submissions() - before, 3u);
  EXPECT_TRUE(log.has("[D] brush_v1 2")) << "the debug line names the point count";
}

TEST_F(Brushes, StrokesWithoutAStepOrPointsDrawNothing) {
  const Mesh    mesh;
  CountingBrush brush(*ctx);
  auto          target = floatTarget(16, 16);
  Paint::Stroke none   = uvLine(0.1f, 0.9f, 0.1f, 0.1f);
  none.points.clear();
  Paint::Stroke noSpacing = uvLine(0.1f, 0.9f, 0.1f, 0.1f);
  noSpacing.spacing       = 0;
  Paint::Stroke negative  = uvLine(0.1f, 0.9f, 0.1f, 0.1f);
  negative.unit           = -0.1f;
  negative.spacing        = -1;
  for(const auto* s : {&none, &noSpacing, &negative})
    brush.exec(target, mesh, *s, 0, {}, 0);
  EXPECT_TRUE(brush.batches.empty());
  EXPECT_EQ(brush.submissions(), 0u);
}

TEST_F(Brushes, OneDabMatchesItsFalloffTipFlowAndAngle) {
  constexpr uint32_t W = 64, H = 64;
  // A tip of four quadrants, so that the angle shows which one a pixel reads. The tip is read
  // through the anisotropic sampler, which the software driver approximates with several taps,
  // so pixels that read near a quadrant's edge are not compared.
  auto tipAt = [](float u, float v) { return (u < 0.5f ? 0.2f : 0.5f) + (v < 0.5f ? 0.f : 0.4f); };
  std::vector<std::array<float, 4>> tipPx;
  for(int y = 0; y < 32; ++y)
    for(int x = 0; x < 32; ++x) {
      const float t = tipAt((float(x) + 0.5f) / 32.f, (float(y) + 0.5f) / 32.f);
      tipPx.push_back({t, t, t, t});
    }
  const Texture2d tip = dev().texture(TextureFormat::RGBA32F, 32, 32, tipPx.data());

  for(const float hardness : {0.3f, 1.f}) {
    SCOPED_TRACE(hardness);
    Paint::Stroke s;
    s.uvSpace  = 1;
    s.unit     = 1.f / 64.f;
    s.spacing  = 1;
    s.size     = 20;
    s.hardness = hardness;
    s.flow     = 0.7f;
    s.angle    = 0.5f;
    s.points   = {{0.5f, 0.5f, 0}};
    const Mesh mesh;
    BrushExec  brush(*ctx);
    auto       target = floatTarget(W, H);
    brush.exec(target, mesh, s, 0, tip, 0);
    const auto got = redOf(target);

    size_t compared = 0;
    float  worst    = 0;
    for(uint32_t y = 0; y < H; ++y)
      for(uint32_t x = 0; x < W; ++x) {
        const float ox = (32.f - (float(x) + 0.5f)) / 20.f;
        const float oy = (32.f - (float(y) + 0.5f)) / 20.f;
        const float r  = std::sqrt(ox * ox + oy * oy);
        const float tx = ox * std::cos(0.5f) - oy * std::sin(0.5f);
        const float ty = ox * std::sin(0.5f) + oy * std::cos(0.5f);
        const float u = tx * 0.5f + 0.5f, v = ty * 0.5f + 0.5f;
        // Where the tip wraps around or changes, or the hard edge falls, filtering mixes values.
        if(u < 0.1f || u > 0.9f || v < 0.1f || v > 0.9f || std::abs(u - 0.5f) < 0.1f || std::abs(v - 0.5f) < 0.1f ||
           std::abs(r - 1) < 0.06f)
          continue;
        const float a    = falloff(r, hardness);
        const float want = std::max(0.f, a) * tipAt(u, v) * 0.7f;
        worst            = std::max(worst, std::abs(got[y * W + x] - want));
        ++compared;
      }
    EXPECT_GT(compared, 500u);
    EXPECT_LE(worst, 1e-3f);
  }
}

TEST_F(Brushes, PointByPointEqualsOneCall) {
  Paint::Stroke s;
  s.uvSpace     = 1;
  s.unit        = 1.f / 128.f;
  s.spacing     = 3;
  s.size        = 6;
  s.sizeJitter  = 0.5f;
  s.angleJitter = 0.3f;
  s.flowJitter  = 0.4f;
  s.flow        = 0.5f;
  s.hardness    = 0.4f;
  s.seed        = 77;
  s.points      = {{0.2f, 0.2f, 0}, {0.35f, 0.3f, 0}, {0.5f, 0.25f, 0}, {0.55f, 0.6f, 0}, {0.8f, 0.7f, 0}};
  s.angles      = {0.1f, 0.4f, -0.2f, 1.f, 2.f};
  const Mesh mesh;

  BrushExec whole(*ctx);
  auto      a = floatTarget(96, 96);
  whole.exec(a, mesh, s, 0, {}, 0);

  BrushExec live(*ctx);
  auto      b = floatTarget(96, 96);
  for(size_t n = 1; n <= s.points.size(); ++n) {
    Paint::Stroke part = s;
    part.points.resize(n);
    part.angles.resize(n);
    live.exec(b, mesh, part, 0, {}, n - 1);
  }
  const auto pa = redOf(a), pb = redOf(b);
  float      peak = 0;
  for(size_t i = 0; i < pa.size(); ++i) {
    ASSERT_NEAR(pa[i], pb[i], 1e-5f) << "pixel " << i;
    peak = std::max(peak, pa[i]);
  }
  EXPECT_GT(peak, 0.3f);
  keepPng(a, "brushexec_jittered_stroke.png");
}

// A batch whose path comes back over itself, so that a pixel is reached by dabs far apart in
// the batch (and, mirrored, by dabs of the other half): every dab is added once wherever the
// batch is cut into the groups it is drawn in, as the sum of the dabs' falloffs says.
TEST_F(Brushes, ALongBatchAddsEveryDabItsPixelsReach) {
  constexpr uint32_t W = 128, H = 128;
  struct Case {
      const char* name;
      uint32_t    axes;
  };
  const Case cases[] = {{"as placed", 0}, {"mirrored on X", Symmetry::X}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::Stroke s;
    s.uvSpace       = 1;
    s.unit          = 1.f / 128.f;
    s.spacing       = 1;
    s.size          = 6;
    s.flow          = 0.3f;
    s.hardness      = 0.5f;
    s.symmetry.axes = c.axes;
    s.symmetry.x    = -0.4f; // the plane at x = 0.3 of the tile
    s.points        = {{0.1f, 0.5f, 0}, {0.9f, 0.5f, 0}, {0.1f, 0.52f, 0}, {0.5f, 0.2f, 0}, {0.5f, 0.8f, 0}};
    const Mesh mesh;
    const auto dabs = s.dabs(mesh.bounds);
    ASSERT_GT(dabs.size(), BrushExec::BatchSize) << "more than one batch";
    BrushExec brush(*ctx);
    auto      target = floatTarget(W, H);
    brush.exec(target, mesh, s, 0, {}, 0);
    const auto got = redOf(target);

    const float plane = (s.symmetry.x * 0.5f + 0.5f) * float(W);
    float       worst = 0, peak = 0;
    for(uint32_t y = 0; y < H; ++y)
      for(uint32_t x = 0; x < W; ++x) {
        float want = 0;
        for(const float px : {float(x) + 0.5f, 2 * plane - (float(x) + 0.5f)}) {
          for(const Paint::Stroke::Dab& d : dabs) {
            const float ox = (d.position.x * float(W) - px) / (d.size * float(W));
            const float oy = (d.position.y * float(H) - (float(y) + 0.5f)) / (d.size * float(W));
            const float r  = std::sqrt(ox * ox + oy * oy);
            want += falloff(r, s.hardness) * d.flow;
          }
          if(c.axes == 0)
            break;
        }
        worst = std::max(worst, std::abs(got[y * W + x] - want));
        peak  = std::max(peak, want);
      }
    EXPECT_GT(peak, 3.f) << "dabs pile up where the path comes back";
    EXPECT_LE(worst, 2e-3f);
    keepPng(target, c.axes == 0 ? "brushexec_long_batch.png" : "brushexec_long_batch_mirrored.png");
  }
}

// The same on the mesh: a path over the plane of two tiles that comes back over itself and
// crosses into the other tile, so that a texel is reached by dabs far apart in the batch.
TEST_F(Brushes, ALongBatchOnTheMeshAddsEveryDabItsTexelsReach) {
  constexpr uint32_t W = 64, H = 64;
  const Mesh         grid = gridOverTwoTiles(16);
  Paint::Stroke      s;
  s.uvSpace  = 0;
  s.unit     = 1.f / 256.f;
  s.spacing  = 1;
  s.size     = 12;
  s.flow     = 0.3f;
  s.hardness = 0.5f;
  s.points   = {{0.2f, 0.5f, 0}, {1.6f, 0.5f, 0}, {0.2f, 0.53f, 0}, {0.8f, 0.2f, 0}, {0.8f, 0.8f, 0}};
  s.normals.assign(s.points.size(), Vec3{0, 0, 1});
  const auto dabs = s.dabs(grid.bounds);
  ASSERT_GT(dabs.size(), BrushExec::BatchSize) << "more than one batch";
  for(size_t tile = 0; tile < 2; ++tile) {
    SCOPED_TRACE(tile);
    BrushExec brush(*ctx);
    auto      target = floatTarget(W, H);
    brush.exec(target, grid, s, tile, {}, 0);
    const auto           got   = redOf(target);
    const GpuExec::Rect& drawn = brush.drawn();
    float                worst = 0, peak = 0;
    for(uint32_t y = 0; y < H; ++y)
      for(uint32_t x = 0; x < W; ++x) {
        const float u = float(tile) + (float(x) + 0.5f) / W, v = 1 - (float(y) + 0.5f) / H;
        float       want = 0;
        for(const Paint::Stroke::Dab& d : dabs) {
          const float r = std::sqrt((u - d.position.x) * (u - d.position.x) + (v - d.position.y) * (v - d.position.y) +
                                    d.position.z * d.position.z) /
                          d.size;
          want += falloff(r, s.hardness) * d.flow;
        }
        worst = std::max(worst, std::abs(got[y * W + x] - want));
        peak  = std::max(peak, want);
        if(want > 0) {
          ASSERT_TRUE(x >= uint32_t(drawn.x) && x < uint32_t(drawn.x + drawn.w) && y >= uint32_t(drawn.y) &&
                      y < uint32_t(drawn.y + drawn.h))
              << "a painted texel outside the changed texels: " << x << ", " << y;
        }
      }
    EXPECT_GT(peak, 3.f) << "dabs pile up where the path comes back";
    EXPECT_LE(worst, 2e-3f);
    keepPng(target, "brushexec_long_batch_mesh_tile" + std::to_string(tile) + ".png");
  }
}

TEST_F(Brushes, SymmetryMirrorsAboutThePlanes) {
  constexpr uint32_t W = 64, H = 64;
  Paint::Stroke      s;
  s.uvSpace       = 1;
  s.unit          = 1.f / 64.f;
  s.spacing       = 1;
  s.size          = 4;
  s.hardness      = 0.5f;
  s.points        = {{0.25f, 0.125f, 0}};
  s.symmetry.axes = Symmetry::X | Symmetry::Y | Symmetry::Z;
  s.symmetry.x    = 0;     // plane at half the width
  s.symmetry.y    = -0.5f; // plane at a quarter of the height
  const Mesh mesh;
  BrushExec  brush(*ctx);
  auto       target = floatTarget(W, H);
  brush.exec(target, mesh, s, 0, {}, 0);
  const auto px = redOf(target);
  auto       at = [&](float x, float y) { return px[size_t(y) * W + size_t(x)]; };
  // The dab at (16, 8) and its mirrors: x about 32, y about 16.
  EXPECT_NEAR(at(16, 8), 1.f, 0.05f);
  EXPECT_NEAR(at(48, 8), 1.f, 0.05f);
  EXPECT_NEAR(at(16, 24), 1.f, 0.05f);
  EXPECT_NEAR(at(48, 24), 1.f, 0.05f);
  EXPECT_EQ(at(16, 40), 0.f);
  EXPECT_EQ(at(32, 8), 0.f);
  keepPng(target, "brushexec_symmetry_xy.png");
}

TEST_F(Brushes, TooSmallAUniformBufferLimitFailsAtTheFirstBatch) {
  limitUniformBuffers(dev(), 12287);
  const Mesh mesh;
  BrushExec  brush(*ctx);
  auto       target = floatTarget(16, 16);
  ZorvaTest::expectGraphicsError([&] { brush.exec(target, mesh, uvLine(0.1f, 0.5f, 0.1f, 0.1f), 0, {}, 0); },
                                 GraphicsErrc::TooLargeUbo);
}

TEST_F(Brushes, SegmentBrushIsACapsuleWithAOnePixelEdge) {
  constexpr uint32_t W = 64, H = 32;
  Paint::Stroke      s;
  s.format  = 0;
  s.uvSpace = 1;
  s.size    = 4.f / 64.f; // R = 4 pixels
  s.points  = {{0.25f, 0.5f, 0}, {0.75f, 0.5f, 0}};
  const Mesh mesh;
  BrushExec  brush(*ctx);
  auto       target = floatTarget(W, H);
  brush.exec(target, mesh, s, 0, {}, 0);
  const auto px = redOf(target);
  for(uint32_t y = 0; y < H; ++y)
    for(uint32_t x = 0; x < W; ++x) {
      const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      const float dx = std::max({16.f - cx, 0.f, cx - 48.f});
      const float d  = std::sqrt(dx * dx + (cy - 16.f) * (cy - 16.f));
      ASSERT_NEAR(px[y * W + x], std::clamp(4.f - d + 0.5f, 0.f, 1.f), 1e-3f) << x << "," << y;
    }
  keepPng(target, "brushexec_segment.png");

  // A single point is a segment to itself: a disc.
  s.points = {{0.5f, 0.5f, 0}};
  auto dot = floatTarget(W, H);
  brush.exec(dot, mesh, s, 0, {}, 0);
  const auto d = redOf(dot);
  EXPECT_EQ(d[16 * W + 32], 1.f);
  EXPECT_EQ(d[16 * W + 40], 0.f);
}

TEST_F(Brushes, MeshDabsFollowTheSurfaceNormal) {
  constexpr uint32_t W = 64, H = 64;
  const Mesh         square = squares(1);
  for(const float nz : {1.f, -1.f}) {
    Paint::Stroke s;
    s.uvSpace  = 0;
    s.unit     = 1.f / 8.f; // largest extent 1: R = 0.25
    s.spacing  = 1;
    s.size     = 2;
    s.hardness = 0.5f;
    s.points   = {{0.5f, 0.25f, 0}};
    s.normals  = {{0, 0, nz}};
    BrushExec brush(*ctx);
    auto      target = floatTarget(W, H);
    brush.exec(target, square, s, 0, {}, 0);
    const auto px = redOf(target);
    // Position (0.5, 0.25) is uv (0.5, 0.25): row 3H/4, since v grows upwards.
    if(nz > 0) {
      for(uint32_t x : {32u, 40u, 44u, 47u, 52u}) {
        const float du = (float(x) + 0.5f) / W - 0.5f, dv = (1 - 48.5f / H) - 0.25f;
        const float r = std::sqrt(du * du + dv * dv) / 0.25f;
        EXPECT_NEAR(px[48 * W + x], falloff(r, 0.5f), 1e-3f) << x;
      }
      EXPECT_EQ(px[16 * W + 32], 0.f);
      keepPng(target, "brushexec_mesh_dab.png");
    } else {
      for(float v : px)
        ASSERT_EQ(v, 0.f) << "a surface facing away from the dab gets nothing";
    }
  }
}

// A dab on the mesh draws only the triangles it comes near, clipped to the texels they cover;
// every texel still gets exactly the dab's falloff, in each tile and for each mirror image.
TEST_F(Brushes, MeshDabsDrawOnlyTheTexelsOfTheTrianglesTheyReach) {
  constexpr uint32_t W = 64, H = 64;
  const Mesh         fine   = gridOverTwoTiles(16); // a cell is 4 x 4 texels
  const Mesh         coarse = gridOverTwoTiles(1);  // two triangles a tile
  struct Case {
      const char* name;
      const Mesh& grid;
      Vec3        at;
      float       radius;
      uint32_t    symmetry;
      // The largest share of each tile's texels the drawing may mark as changed.
      float maxDrawnShare;
  };
  const Case cases[] = {
      {"inside one cell", fine, {0.53f, 0.53f, 0}, 0.02f, 0, 1.f / 32},
      {"over many triangles", fine, {0.3f, 0.6f, 0}, 0.2f, 0, 0.3f},
      {"across the tile edge", fine, {1.0f, 0.5f, 0}, 0.1f, 0, 1.f / 8},
      {"mirrored into the other tile", fine, {0.3f, 0.3f, 0}, 0.05f, Symmetry::X, 1.f / 16},
      {"off the surface", fine, {0.5f, 0.5f, 0.5f}, 0.1f, 0, 0},
      {"larger than whole runs of triangles", fine, {0.5f, 0.5f, 0}, 0.6f, 0, 1},
      {"a small part of large triangles", coarse, {0.4f, 0.55f, 0}, 0.05f, 0, 1.f / 32},
      {"on the edge between two large triangles", coarse, {0.5f, 0.5f, 0}, 0.05f, Symmetry::X, 1.f / 32},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::Stroke s;
    s.uvSpace              = 0;
    s.unit                 = c.radius / 2; // the largest extent is 2
    s.spacing              = 1;
    s.size                 = 1;
    s.hardness             = 0.5f;
    s.points               = {c.at};
    s.normals              = {{0, 0, 1}};
    s.symmetry.axes        = c.symmetry;
    s.symmetry.x           = 0; // the plane x = 1, the tiles' shared edge
    std::vector<Vec3> dabs = {c.at};
    if(c.symmetry & Symmetry::X)
      dabs.push_back({2 - c.at.x, c.at.y, c.at.z});
    for(size_t tile = 0; tile < 2; ++tile) {
      BrushExec brush(*ctx);
      auto      target = floatTarget(W, H);
      brush.exec(target, c.grid, s, tile, {}, 0);
      const auto           px    = redOf(target);
      const GpuExec::Rect& drawn = brush.drawn();
      EXPECT_LE(float(drawn.w) * float(drawn.h), c.maxDrawnShare * W * H) << "tile " << tile;
      for(uint32_t y = 0; y < H; ++y)
        for(uint32_t x = 0; x < W; ++x) {
          const float u = float(tile) + (float(x) + 0.5f) / W, v = 1 - (float(y) + 0.5f) / H;
          float       expected = 0;
          for(const Vec3& d : dabs) {
            const float r = std::sqrt((u - d.x) * (u - d.x) + (v - d.y) * (v - d.y) + d.z * d.z) / c.radius;
            expected += falloff(r, 0.5f);
          }
          ASSERT_NEAR(px[y * W + x], expected, 1e-3f) << "tile " << tile << " texel " << x << ", " << y;
          if(expected > 0) {
            ASSERT_TRUE(x >= uint32_t(drawn.x) && x < uint32_t(drawn.x + drawn.w) && y >= uint32_t(drawn.y) &&
                        y < uint32_t(drawn.y + drawn.h))
                << "a painted texel outside the changed texels: " << x << ", " << y;
          }
        }
      if(c.symmetry != 0)
        keepPng(target, "brushexec_mesh_reach_tile" + std::to_string(tile) + ".png");
    }
  }
}

TEST_F(Brushes, FillCoversItsTriangles) {
  constexpr uint32_t W = 32, H = 32;
  const Mesh         square = squares(1);
  Paint::Stroke      s;
  s.regions = {{0, 0, 3}, {5, 0, 3}}; // the first triangle, and a chunk the mesh lacks
  BrushExec brush(*ctx);
  auto      target = floatTarget(W, H);
  brush.fill(target, square, s, 0);
  const auto px = redOf(target);
  // Triangle (0,0) (1,0) (1,1) in UV: below the diagonal u > v, drawn with v upwards.
  EXPECT_EQ(px[28 * W + 24], 1.f) << "u 0.77, v 0.11";
  EXPECT_EQ(px[4 * W + 4], 0.f) << "u 0.14, v 0.86";
}

TEST_F(Brushes, MeshDrawListDescribesTheChunksForTheGpuPasses) {
  const Mesh         mesh = squares(2);
  const MeshDrawList list = mesh.drawList();
  ASSERT_EQ(list.chunks.size(), 2u);
  for(size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(list.chunks[i].material, i);
    EXPECT_EQ(list.chunks[i].vbo, &mesh.chunks[i].vbo);
    EXPECT_EQ(list.chunks[i].ibo, &mesh.chunks[i].ibo);
    ASSERT_EQ(list.chunks[i].tileRanges.size(), 1u);
    EXPECT_EQ(list.chunks[i].tileRanges[0].count, 6u);
  }
  ASSERT_EQ(list.materialTiles.size(), 2u);
  EXPECT_EQ(list.tileOf(1, 0).u, 0);
  EXPECT_EQ(list.tileOf(9, 0).u, 0) << "out of range: tile (0, 0)";
  EXPECT_EQ(list.boundsMax, (std::array<float, 3>{1, 1, 0}));
  EXPECT_TRUE(list.yUp);
}

TEST_F(Brushes, UvStrokeLandsOnlyInTheTileItWasDrawnOn) {
  constexpr uint32_t W = 32, H = 32;
  Mesh               mesh;
  mesh.materials.resize(1);
  mesh.materials[0].tiles = {{0, 0}, {1, 0}}; // 1001 and 1002
  BrushExec brush(*ctx);
  struct Case {
      const char* name;
      uint8_t     format; // 1 dabs, 0 segments
      float       x;      // the stroke's centre across the two tiles
      size_t      painted, untouched;
  };
  const Case cases[] = {
      {"dabs on 1002", 1, 1.5f, 1, 0},
      {"dabs on 1001", 1, 0.5f, 0, 1},
      {"segments on 1002", 0, 1.5f, 1, 0},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::Stroke s = uvLine(c.x - 0.1f, c.x + 0.1f, 1.f / 32.f, 0.1f);
    s.format        = c.format;
    if(c.format == 0)
      s.size = 0.1f; // segments take the size as a fraction of the tile
    std::vector<Tempest::Attachment> tiles;
    for(size_t t = 0; t < 2; ++t) {
      tiles.push_back(floatTarget(W, H));
      brush.exec(tiles.back(), mesh, s, t, {}, 0);
    }
    const auto painted   = redOf(tiles[c.painted]);
    const auto untouched = redOf(tiles[c.untouched]);
    EXPECT_GT(painted[(H / 2) * W + W / 2], 0.5f) << "the stroke's middle is in its tile";
    EXPECT_EQ(*std::max_element(untouched.begin(), untouched.end()), 0.f) << "nothing reaches the other tile";
    if(c.format == 1 && c.painted == 1)
      keepPng(tiles[1], "brushexec_tile1002.png");
  }
}

TEST_F(Brushes, MeshDabsSmallerThanATexelCostNoMoreThanALargeOne) {
  // A UV sphere with its poles: the layout stretches the surface unevenly, as a real mesh does.
  const ZorvaTest::MeshPart part = ZorvaTest::sphere();
  Mesh                      m;
  m.name = "sphere";
  m.materials.resize(1);
  m.materials[0].name  = "sphere";
  m.materials[0].tiles = {{0, 0}};
  auto& ch             = m.chunks.emplace_back();
  ch.vertices          = part.vertices;
  ch.indices           = part.indices;
  ch.drawIndices       = part.indices;
  const Mesh sphere    = loaded(m);

  // One dab on the surface, drawn into a 1024² target and waited for: the time of its pass.
  const auto drawOne = [&](float size) {
    Paint::Stroke s;
    s.uvSpace         = 0;
    s.unit            = 1.f / 1024.f;
    s.spacing         = 10;
    s.size            = size;
    s.points          = {{-0.372f, 0.035f, 0.927f}};
    s.normals         = {{-0.372f, 0.035f, 0.927f}};
    auto       target = floatTarget(1024, 1024);
    BrushExec  brush(*ctx);
    const auto start = std::chrono::steady_clock::now();
    brush.exec(target, sphere, s, 0, {}, 0);
    dev().waitIdle();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  drawOne(25); // the programs are made
  const double reference = drawOne(25);
  // Sizes the brush panel allows: a fifth of a texel and less. Their tips were read over the
  // whole mesh with a footprint of hundreds of texels, a minute per pass on the software device.
  // The bound leaves a busy machine ample room: the fault costs a hundred times more.
  for(const float size : {1.f, 0.1f, 0.01f}) {
    SCOPED_TRACE(size);
    EXPECT_LT(drawOne(size), 10 * reference + 5) << "a dab of 25 took " << reference << " s";
  }
}
