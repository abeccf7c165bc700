// The iterative instructions of the executor (distance field, island search, fill mapping) run
// from graphs of real nodes: their batching, their cut-off and their result formats.

#include "designer/distancenode.h"
#include "designer/fillnode.h"
#include "designer/filltomapnode.h"
#include "designer/filltorandcolornode.h"
#include "designer/pbroutnode.h"
#include "designer/shapenode.h"
#include "designer/vecnode.h"
#include "platform/image/pixmap.h"
#include "tests/app/workspacefixture.h"
#include "tests/compiler/materialexecfixture.h"
#include "tests/compiler/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using namespace Designer;
using Tempest::TextureFormat;

constexpr uint32_t Size = 512;

class ExecFill : public ZorvaTest::GraphExecTest {
  protected:
    // A disc in the middle of the picture, `radius` a fraction of the side (0: nothing).
    ShapeNode& disc(ZorvaTest::GraphBuilder& g, float scale) {
      auto& s   = g.add<ShapeNode>();
      s.pattern = 1;
      s.scale   = scale;
      return s;
    }

    // Runs a program whose albedo is the disc alone, at size x size.
    void runDisc(float scale, uint32_t size) {
      ZorvaTest::GraphBuilder g;
      auto&                   o = g.add<PbrOutNode>();
      g.connect(disc(g, scale), 0, o, 0);
      ASSERT_EQ(run(g.compile(size, size), size, size), MaterialExec::Done);
    }

    // The submissions a program's run makes.
    uint64_t submissionsOf(const MaterialBytecode& bc, uint32_t size = Size) {
      const uint64_t before = mexec->submissions();
      EXPECT_EQ(run(bc, size, size), MaterialExec::Done);
      return mexec->submissions() - before;
    }

    MaterialBytecode discThroughDistance(float scale, float maxDistance) {
      ZorvaTest::GraphBuilder g;
      auto&                   o = g.add<PbrOutNode>();
      auto&                   d = g.add<DistanceNode>();
      d.maxDistance             = maxDistance;
      g.connect(disc(g, scale), 0, d, 0);
      g.connect(d, 0, o, 0);
      return g.compile(Size, Size);
    }
};

TEST_F(ExecFill, DistanceWithinTwoPixelsOrNegativeIsACopyOfTheSource) {
  runDisc(0.3f, Size);
  const auto source = channel(0);
  // The anisotropic copy softens the disc's rim: texels within two of it are left out.
  const auto rim = [&](uint32_t x, uint32_t y) {
    const float v = source[y * Size + x][0];
    for(int dy = -2; dy <= 2; ++dy)
      for(int dx = -2; dx <= 2; ++dx) {
        const uint32_t nx = (x + Size + uint32_t(dx)) % Size, ny = (y + Size + uint32_t(dy)) % Size;
        if(source[ny * Size + nx][0] != v)
          return true;
      }
    return false;
  };

  for(const float d : {0.001f, -1.f}) {
    ASSERT_EQ(run(discThroughDistance(0.3f, d), Size, Size), MaterialExec::Done);
    // Red as it was; the copy keeps the components as they are, so no grey rule.
    const auto                 copy = channel(0);
    std::vector<GpuExec::Vec4> red(copy.size());
    for(size_t i = 0; i < copy.size(); ++i)
      red[i] = {copy[i][0], 0, 0, 0};
    EXPECT_EQ(ZorvaTest::mismatches(
                  red, Size, Size,
                  [&](uint32_t x, uint32_t y) {
                    return GpuExec::Vec4{source[y * Size + x][0], 0, 0, 0};
                  },
                  1.f / 255, rim),
              "")
        << "d = " << d;
  }
}

TEST_F(ExecFill, DistanceStopsWithTheBatchThatStartsPastTheRequestedDistance) {
  // 0.001 copies (one pass); 0.05 is 25 pixels: batches start at passes 0, 16 and 32, and the
  // finishing pass replaces the copy. A small disc on 512 x 512 is far from converged by then.
  const uint64_t copy    = submissionsOf(discThroughDistance(0.05f, 0.001f));
  const uint64_t batched = submissionsOf(discThroughDistance(0.05f, 0.05f));
  EXPECT_EQ(batched - copy, 3u);
  // Twice the distance, four batches.
  EXPECT_EQ(submissionsOf(discThroughDistance(0.05f, 0.1f)) - copy, 5u);
}

TEST_F(ExecFill, NonFiniteDistanceIsACopy) {
  const uint64_t copy = submissionsOf(discThroughDistance(0.05f, 0.001f));
  for(const float d : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()})
    EXPECT_EQ(submissionsOf(discThroughDistance(0.05f, d)), copy) << d;
}

TEST_F(ExecFill, EmptyMasksConvergeInTheFirstBatch) {
  // Distance and fill over a disc of size 0 (a cleared picture).
  ZorvaTest::GraphBuilder plain;
  {
    auto& o = plain.add<PbrOutNode>();
    plain.connect(disc(plain, 0.f), 0, o, 0);
  }
  const uint64_t base = submissionsOf(plain.compile(Size, Size));

  ZorvaTest::GraphBuilder fill;
  {
    auto& o = fill.add<PbrOutNode>();
    auto& f = fill.add<FillNode>();
    fill.connect(disc(fill, 0.f), 0, f, 0);
    fill.connect(f, 0, o, 0);
  }
  // One batch and the copy of its winner.
  EXPECT_EQ(submissionsOf(fill.compile(Size, Size)) - base, 2u);
  EXPECT_EQ(ZorvaTest::mismatches(
                channel(0), Size, Size,
                [](uint32_t, uint32_t) {
                  return GpuExec::Vec4{0, 0, 0, 0};
                },
                0),
            "");

  // One batch and the distance field.
  EXPECT_EQ(submissionsOf(discThroughDistance(0.f, 0.5f)) - base, 2u);
}

TEST_F(ExecFill, IslandSearchOfADiscCoversItsBox) {
  ZorvaTest::GraphBuilder g;
  auto&                   o = g.add<PbrOutNode>();
  auto&                   f = g.add<FillNode>();
  g.connect(disc(g, 0.25f), 0, f, 0);
  g.connect(f, 0, o, 0);
  ASSERT_EQ(run(g.compile(64, 64), 64, 64), MaterialExec::Done);
  // The centre texel of the disc holds a box of some size; a corner none.
  const RenderTarget& t = out[0][0];
  EXPECT_EQ(t.format(), TextureFormat::RGBA16);
  const auto px = readRgba32f([&] {
    RenderTarget f32(dev(), TextureFormat::RGBA32F, 64, 64);
    exec->blitAnisotropic(f32, t.texture());
    return f32;
  }()
                                  .texture());
  EXPECT_GT(px[32 * 64 + 32][2], 0.f);
  EXPECT_EQ(px[0][2], 0.f);
}

TEST_F(ExecFill, RandomFillIsOneChannelUnlessRgba) {
  for(const uint8_t rgba : {uint8_t(0), uint8_t(1)}) {
    ZorvaTest::GraphBuilder g;
    auto&                   o = g.add<PbrOutNode>();
    auto&                   f = g.add<FillNode>();
    auto&                   r = g.add<FillToRandColorNode>();
    r.rgba                    = rgba;
    g.connect(disc(g, 0.25f), 0, f, 0);
    g.connect(f, 0, r, 0);
    g.connect(r, 0, o, 0);
    ASSERT_EQ(run(g.compile(64, 64), 64, 64), MaterialExec::Done);
    EXPECT_EQ(out[0][0].format(), rgba != 0 ? TextureFormat::RGBA16 : TextureFormat::R16);
  }
}

TEST_F(ExecFill, FillMapperWithoutSourcesIsCleared) {
  ZorvaTest::GraphBuilder g;
  auto&                   o = g.add<PbrOutNode>();
  auto&                   f = g.add<FillNode>();
  auto&                   m = g.add<FillToMapNode>();
  g.connect(disc(g, 0.25f), 0, f, 0);
  g.connect(f, 0, m, 0);
  g.connect(m, 0, o, 0);
  ASSERT_EQ(run(g.compile(64, 64), 64, 64), MaterialExec::Done);
  EXPECT_EQ(ZorvaTest::mismatches(
                channel(0), 64, 64,
                [](uint32_t, uint32_t) {
                  return GpuExec::Vec4{0, 0, 0, 1};
                },
                0),
            "");
}

// A source of no size cannot be searched: the cut-off is logged at once and the run goes on.
TEST_F(ExecFill, ZeroSizeSourceTakesTheHardStopAtOnce) {
  for(const Opcode op : {Opcode::Distance, Opcode::Fill}) {
    MaterialBytecode              bc;
    MaterialBytecode::Instruction ins;
    ins.op          = op;
    ins.operands[0] = {ValueClass::Texture, 0, 2};
    ins.operands[1] = {ValueClass::Texture, 0, 3};
    ins.operands[2] = {ValueClass::Vector, 0, 4};
    bc.code.push_back(ins);
    mexec->startRegisters(bc);
    const Tempest::Texture2d none;
    mexec->value(ins.operands[1]).setTexture(&none);
    mexec->value(ins.operands[2]).setConstant({0.5f, 0, 0, 0});

    MaterialExec::RunTarget  target;
    MaterialExec::RunContext rc;
    rc.target    = &target;
    rc.runFormat = PixelFormat{64, 64, 8, 4, false};
    LogCapture     log;
    const uint64_t before = mexec->submissions();
    EXPECT_EQ(mexec->execInstruction(rc, ins, nullptr), MaterialExec::Done);
    EXPECT_EQ(mexec->submissions(), before);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Fill shader failed to stop in time - HARD stop"), std::string::npos);
    EXPECT_EQ(mexec->value(ins.operands[0]).tag(), GpuValue::Constant);
  }
}

}

namespace {

// The field of a disc against the distance to its nearest texel, and kept as a picture.
TEST_F(ExecFill, DistanceFieldFallsFromTheDiscToTheRequestedDistance) {
  constexpr uint32_t S = 64;
  runDisc(0.25f, S);
  const auto discPx = channel(0);

  ZorvaTest::GraphBuilder g;
  {
    auto& o       = g.add<PbrOutNode>();
    auto& d       = g.add<DistanceNode>();
    d.maxDistance = 0.25f;
    g.connect(disc(g, 0.25f), 0, d, 0);
    g.connect(d, 0, o, 0);
  }
  ASSERT_EQ(run(g.compile(S, S), S, S), MaterialExec::Done);
  const auto field = channel(0);

  const auto want = [&](uint32_t x, uint32_t y) {
    float best = 1e9f;
    for(uint32_t sy = 0; sy < S; ++sy)
      for(uint32_t sx = 0; sx < S; ++sx) {
        if(discPx[sy * S + sx][0] <= 0)
          continue;
        const float dx =
            std::min<float>(float(std::abs(int(sx) - int(x))), float(S) - float(std::abs(int(sx) - int(x))));
        const float dy =
            std::min<float>(float(std::abs(int(sy) - int(y))), float(S) - float(std::abs(int(sy) - int(y))));
        best = std::min(best, std::sqrt(dx * dx + dy * dy) / float(S));
      }
    // Stored unsigned: beyond the requested distance the field is 0.
    const float v = std::clamp(1.f - best / 0.25f, 0.f, 1.f);
    return GpuExec::Vec4{v, v, v, 0};
  };
  std::vector<GpuExec::Vec4> red(field.size());
  for(size_t i = 0; i < field.size(); ++i)
    red[i] = {field[i][0], field[i][1], field[i][2], 0};
  EXPECT_EQ(ZorvaTest::mismatches(red, S, S, want, 0.03f), "");

  std::filesystem::create_directories(ZORVA_RENDER_DIR);
  Tempest::Pixmap pm(S * 4, S * 4, Tempest::Pixmap::Format::RGBA);
  auto*           dst = static_cast<uint8_t*>(pm.data());
  for(uint32_t y = 0; y < S * 4; ++y)
    for(uint32_t x = 0; x < S * 4; ++x)
      for(size_t k = 0; k < 4; ++k)
        dst[(size_t(y) * S * 4 + x) * 4 + k] =
            k == 3 ? 255 : uint8_t(std::lround(255 * std::clamp(field[(y / 4) * S + x / 4][k], 0.f, 1.f)));
  pm.save((std::filesystem::path(ZORVA_RENDER_DIR) / "distance-field.png").string());
}

}

namespace {

// The RGBA setting counts as set unless it is exactly 0; NaN is set.
TEST_F(ExecFill, RandomFillFormatFollowsTheRgbaConstant) {
  struct Case {
      float         rgba;
      TextureFormat format;
  };
  for(const Case c : {Case{0.f, TextureFormat::R16}, Case{0.5f, TextureFormat::RGBA16},
                      Case{std::numeric_limits<float>::quiet_NaN(), TextureFormat::RGBA16}}) {
    SCOPED_TRACE(c.rgba);
    ZorvaTest::Program p;
    const auto         boxes = p.op(Opcode::Fill, {p.op(Opcode::TexCoord, {})});
    const auto         r = p.op(Opcode::FillToRandom, {boxes, p.constant({c.rgba, 0, 0, 0}), p.constant({0, 0, 0, 0})});
    p.store(r);
    ASSERT_EQ(run(p.bc, 16, 16), MaterialExec::Done);
    EXPECT_EQ(out[0][0].format(), c.format);
  }
}

}

namespace {

// The mapper stretches its one source over each island: a mip-mapped copy of a texture, or a
// one-texel source as it is.
TEST_F(ExecFill, FillMapperStretchesItsSourceOverTheIsland) {
  struct Case {
      const char* name;
      bool        texture;
  };
  for(const Case c : {Case{"one texel", false}, Case{"a texture", true}}) {
    SCOPED_TRACE(c.name);
    ZorvaTest::GraphBuilder g;
    auto&                   o = g.add<PbrOutNode>();
    auto&                   f = g.add<FillNode>();
    auto&                   m = g.add<FillToMapNode>();
    g.connect(disc(g, 0.5f), 0, f, 0);
    g.connect(f, 0, m, 0);
    if(c.texture) {
      // A square over the whole picture: 1 everywhere.
      auto& full = g.add<ShapeNode>();
      full.scale = 2;
      g.connect(full, 0, m, 2);
    } else {
      auto& v = g.add<Vec4Node>();
      v.value = {0.25f, 0.5f, 0.75f, 1};
      g.connect(v, 0, m, 2);
    }
    g.connect(m, 0, o, 0);
    ASSERT_EQ(run(g.compile(64, 64), 64, 64), MaterialExec::Done);
    const auto px     = channel(0);
    const auto centre = px[32 * 64 + 32], corner = px[0];
    if(c.texture)
      EXPECT_NEAR(centre[0], 1.f, 2.f / 255);
    else
      EXPECT_NEAR(centre[2], 0.75f, 2.f / 255);
    EXPECT_EQ(corner[0], 0.f);
  }
}

}

namespace {

// The island search's result is data, not a picture: the executor's copy of it must keep every
// box as the search left it.
TEST_F(ExecFill, IslandSearchResultIsTheSearchsBoxesTexelForTexel) {
  constexpr uint32_t S = 64;
  runDisc(0.5f, S);
  RenderTarget mask(dev(), out[0][0].format(), S, S);
  exec->drawTextures(mask, {out[0][0].texture()}, ctx->pipelines.tex_pipe, Tempest::Sampler::nearest(), false);

  RenderTarget a(dev(), TextureFormat::RGBA16, S, S), b(dev(), TextureFormat::RGBA16, S, S);
  int          r = -1;
  for(int n = 0; r < 0; n += 8)
    r = exec->fillPasses(a, b, mask.texture(), n == 0, 8);
  const auto direct = dev().readTexels(r == 0 ? a.texture() : b.texture());

  ZorvaTest::GraphBuilder g;
  {
    auto& o = g.add<PbrOutNode>();
    auto& f = g.add<FillNode>();
    g.connect(disc(g, 0.5f), 0, f, 0);
    g.connect(f, 0, o, 0);
  }
  ASSERT_EQ(run(g.compile(S, S), S, S), MaterialExec::Done);
  EXPECT_EQ(dev().readTexels(out[0][0].texture()), direct);
}

}
