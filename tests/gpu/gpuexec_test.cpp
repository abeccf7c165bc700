#include "gpu/gpuexec.h"
#include "gpu/rendertargetpool.h"
#include "platform/gfx/faultinjection.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Tempest;
using GpuExecPasses = ZorvaTest::GpuExecTest;

namespace {

std::vector<uint8_t> repeat(std::vector<uint8_t> texel, size_t n) {
  std::vector<uint8_t> out;
  for(size_t i = 0; i < n; ++i)
    out.insert(out.end(), texel.begin(), texel.end());
  return out;
}

}

TEST_F(GpuExecPasses, ContextHoldsTheQuadAndTheFallbackTextures) {
  EXPECT_EQ(ctx->quad.size(), 6u);
  EXPECT_EQ(PipelineLibrary::instance(), &ctx->pipelines);
  const struct {
      const Texture2d*     tex;
      std::vector<uint8_t> texel;
  } cases[] = {
      {&ctx->fallbackWhite, {255, 255, 255, 255}},
      {&ctx->fallbackGrey, {127, 127, 127, 255}},
      {&ctx->fallbackBlack, {0, 0, 0, 0}},
      {&ctx->fallbackNormal, {127, 127, 255, 0}},
  };
  for(auto& c : cases)
    EXPECT_EQ(dev().readTexels(*c.tex), c.texel);
  // Row 0, column 3: the four-component 8-bit format is always there.
  EXPECT_EQ(ctx->attachmentFormats.rows[AttachmentFormats::Bits8][3], TextureFormat::RGBA8);
}

TEST_F(GpuExecPasses, ClearFillsTheWholeTarget) {
  auto t = dev().attachment(TextureFormat::RGBA8, 4, 4);
  exec->clear(t, {1, 0.5f, 0, 0.25f});
  EXPECT_EQ(dev().readTexels(t), repeat({255, 128, 0, 64}, 16));

  RenderTarget r(dev(), TextureFormat::RGBA32F, 2, 2);
  exec->clear(r, {-2.5f, 0, 3, 1});
  for(auto& px : readRgba32f(r.texture()))
    EXPECT_EQ(px, (std::array<float, 4>{-2.5f, 0, 3, 1}));
}

TEST_F(GpuExecPasses, ClipLimitsPassesIntoTargetsOfItsSizeToItsRectangle) {
  // A queued exec (the UI thread's) clips its passes as one that waits for each.
  for(const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "waited for");
    exec->setQueued(queued);
    auto t     = dev().attachment(TextureFormat::RGBA8, 4, 4);
    auto other = dev().attachment(TextureFormat::RGBA8, 2, 2);
    exec->clear(t, {1, 0, 0, 1});
    {
      const GpuExec::ClipScope clip(*exec, GpuExec::Clip{4, 4, {1, 2, 2, 5}});
      exec->clear(t, {0, 1, 0, 1});
      exec->clear(other, {0, 1, 0, 1});
    }
    const auto px = dev().readTexels(t);
    for(size_t y = 0; y < 4; ++y)
      for(size_t x = 0; x < 4; ++x) {
        const bool inside = x >= 1 && x < 3 && y >= 2;
        EXPECT_EQ(px[(y * 4 + x) * 4 + 1], inside ? 255 : 0) << x << ", " << y;
      }
    EXPECT_EQ(dev().readTexels(other), repeat({0, 255, 0, 255}, 4));
    // The scope's end gives passes the whole target again.
    exec->clear(t, {0, 0, 1, 1});
    EXPECT_EQ(dev().readTexels(t), repeat({0, 0, 255, 255}, 16));
  }
}

// A target of the window's size computes the window's rectangle of the whole image: a pass that
// depends on the texel's place (uv) and one that reads a texture's neighbours (d2n) give there
// what they give in a whole-size target, within a step of rounding; other targets draw as ever.
TEST_F(GpuExecPasses, WindowMakesATargetOfItsSizeThatRectangleOfTheWholeImage) {
  constexpr uint32_t   W = 16, H = 12;
  const GpuExec::Rect  rect{3, 7, 5, 4};
  std::vector<uint8_t> heights(size_t(W) * H * 4);
  for(size_t i = 0; i < heights.size(); ++i)
    heights[i] = uint8_t(i % 4 == 3 ? 255 : (i * 37 + i / 64 * 11) % 251);
  const Texture2d height = dev().texture(TextureFormat::RGBA8, W, H, heights.data());

  const struct {
      const char*                             name;
      std::function<void(GpuExec::Target to)> pass;
  } cases[] = {
      {"uv", [&](GpuExec::Target to) { exec->uv(to); }},
      {"d2n", [&](GpuExec::Target to) { exec->d2n(to, height, 1.f); }},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole  = dev().attachment(TextureFormat::RGBA8, W, H);
    auto part   = dev().attachment(TextureFormat::RGBA8, uint32_t(rect.w), uint32_t(rect.h));
    auto square = dev().attachment(TextureFormat::RGBA8, 2, 2);
    c.pass(whole);
    {
      const GpuExec::WindowScope window(*exec, GpuExec::Clip{W, H, rect});
      c.pass(part);
      exec->uv(square);
    }
    const auto all = dev().readTexels(whole), got = dev().readTexels(part);
    for(int32_t y = 0; y < rect.h; ++y)
      for(int32_t x = 0; x < rect.w; ++x)
        for(size_t k = 0; k < 4; ++k) {
          const int a = all[((size_t(rect.y + y) * W) + size_t(rect.x + x)) * 4 + k];
          const int b = got[(size_t(y) * size_t(rect.w) + size_t(x)) * 4 + k];
          EXPECT_LE(std::abs(a - b), 1) << x << ", " << y << " component " << k;
        }
    EXPECT_EQ(dev().readTexels(square),
              (std::vector<uint8_t>{64, 64, 0, 255, 191, 64, 0, 255, 64, 191, 0, 255, 191, 191, 0, 255}));
  }
}

TEST_F(GpuExecPasses, PassWithoutTexturesDrawsWithoutADescriptorSet) {
  auto t = dev().attachment(TextureFormat::RGBA8, 2, 2);
  exec->drawTextures(t, {}, ctx->pipelines.uv_pipe, Sampler::nearest(), false);
  EXPECT_EQ(dev().readTexels(t),
            (std::vector<uint8_t>{64, 64, 0, 255, 191, 64, 0, 255, 64, 191, 0, 255, 191, 191, 0, 255}));
}

TEST_F(GpuExecPasses, KeepAddsToThePreviousContents) {
  auto adding = ctx->pipelines.loadRenderPipeline("tex_pipe", "node", PipelineLibrary::additive());
  auto t      = dev().attachment(TextureFormat::RGBA8, 2, 2);
  exec->clear(t, {0, 100 / 255.f, 0, 0});
  const uint8_t src[4] = {10, 20, 30, 40};
  auto          tex    = dev().texture(TextureFormat::RGBA8, 1, 1, src);
  exec->drawTextures(t, {tex}, adding, Sampler::nearest(), true);
  EXPECT_EQ(dev().readTexels(t), repeat({10, 120, 30, 40}, 4));
}

// How each copy shows textures of one, two and four components.
TEST_F(GpuExecPasses, CopiesApplyTheirComponentRules) {
  const uint8_t   r8[1]    = {100};
  const uint8_t   rg8[2]   = {100, 50};
  const uint8_t   rgba8[4] = {100, 50, 25, 200};
  const Texture2d one      = dev().texture(TextureFormat::R8, 1, 1, r8);
  const Texture2d two      = dev().texture(TextureFormat::RG8, 1, 1, rg8);
  const Texture2d four     = dev().texture(TextureFormat::RGBA8, 1, 1, rgba8);

  enum Op { Draw, Copy, SetAlpha, Anisotropic };
  const struct {
      const char*          name;
      Op                   op;
      const Texture2d*     tex;
      std::vector<uint8_t> texel;
  } cases[] = {
      {"draw one component", Draw, &one, {100, 100, 100, 100}},
      {"draw two components", Draw, &two, {100, 50, 0, 255}},
      {"copy one component", Copy, &one, {100, 100, 100, 255}},
      {"copy two components", Copy, &two, {100, 100, 100, 50}},
      {"copy four components", Copy, &four, {100, 50, 25, 200}},
      {"set alpha one component", SetAlpha, &one, {100, 100, 100, 255}},
      {"set alpha two components", SetAlpha, &two, {100, 100, 100, 255}},
      {"set alpha four components", SetAlpha, &four, {100, 50, 25, 255}},
      {"anisotropic one component", Anisotropic, &one, {100, 0, 0, 255}},
      {"anisotropic four components", Anisotropic, &four, {100, 50, 25, 200}},
  };
  auto t = dev().attachment(TextureFormat::RGBA8, 2, 2);
  for(auto& c : cases) {
    switch(c.op) {
    case Draw:
      exec->drawTextures(t, {*c.tex}, ctx->pipelines.tex_pipe, Sampler::trillinear(), false);
      break;
    case Copy:
      exec->copyTexture(t, *c.tex);
      break;
    case SetAlpha:
      exec->setAlpha(t, *c.tex);
      break;
    case Anisotropic:
      exec->blitAnisotropic(t, *c.tex);
      break;
    }
    EXPECT_EQ(dev().readTexels(t), repeat(c.texel, 4)) << c.name;
  }
}

TEST_F(GpuExecPasses, BlitMipmappedFillsTheMipChain) {
  // A uniform source, as the anisotropic filter may mix neighbouring texels.
  const uint8_t texel[4] = {100, 50, 25, 200};
  auto          src      = dev().texture(TextureFormat::RGBA8, 1, 1, texel);
  auto          t        = dev().attachment(TextureFormat::RGBA8, 4, 4, true);
  ASSERT_EQ(t.mipCount(), 3u);
  exec->blitMipmapped(t, src);
  EXPECT_EQ(dev().readTexels(t, 0), repeat({100, 50, 25, 200}, 16));
  EXPECT_EQ(dev().readTexels(t, 1), repeat({100, 50, 25, 200}, 4));
  EXPECT_EQ(dev().readTexels(t, 2), repeat({100, 50, 25, 200}, 1));
}

TEST_F(GpuExecPasses, BlitRectDrawsIntoItsRectangleOnly) {
  const uint8_t src[1] = {200};
  auto          grey   = dev().texture(TextureFormat::R8, 1, 1, src);
  auto          t      = dev().attachment(TextureFormat::RGBA8, 4, 2);

  const struct {
      bool                 clearFirst;
      std::vector<uint8_t> outside;
  } cases[] = {
      {true, {0, 0, 0, 255}},
      {false, {0, 255, 0, 255}},
  };
  for(auto& c : cases) {
    exec->clear(t, {0, 1, 0, 1});
    exec->blitRect(t, grey, {2, 0, 2, 2}, c.clearFirst);
    const auto px = dev().readTexels(t);
    for(uint32_t y = 0; y < 2; ++y)
      for(uint32_t x = 0; x < 4; ++x) {
        const std::vector<uint8_t> got(px.begin() + (y * 4 + x) * 4, px.begin() + (y * 4 + x) * 4 + 4);
        const std::vector<uint8_t> want = x >= 2 ? std::vector<uint8_t>{200, 200, 200, 200} : c.outside;
        EXPECT_EQ(got, want) << "pixel " << x << "," << y << " clearFirst " << c.clearFirst;
      }
  }
}

TEST_F(GpuExecPasses, ReadPixelReturnsTheFirstTexel) {
  auto src = rgba32f(2, 2, {{0.25f, -1, 7, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
  EXPECT_EQ(exec->readPixel(src), (std::array<float, 4>{0.25f, -1, 7, 1}));

  const float grey[4] = {0.5f, 0.1f, 0.1f, 0.1f};
  auto        one     = dev().texture(TextureFormat::R32F, 2, 2, grey);
  EXPECT_EQ(exec->readPixel(one), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
}

// Every texel of the rectangle counts, whatever its size (the program's blocks cross the
// image's edges), nothing outside it does, and a NaN widens the range to every value.
TEST_F(GpuExecPasses, RedRangeSpansTheRedOfEveryTexelInItsRectangle) {
  constexpr uint32_t W = 67, H = 35;
  const float        inf = std::numeric_limits<float>::infinity();
  struct Texel {
      uint32_t x, y;
      float    red;
  };
  struct Case {
      const char*        name;
      std::vector<Texel> texels; // over 0.5 everywhere
      GpuExec::Rect      rect;
      RedRange           expected;
  } const cases[] = {
      {"one value", {}, {}, {0.5f, 0.5f}},
      {"the last texel higher", {{W - 1, H - 1, 0.75f}}, {}, {0.5f, 0.75f}},
      {"the first texel lower", {{0, 0, -2}}, {}, {-2, 0.5f}},
      {"a rectangle without the texel", {{W - 1, H - 1, 0.75f}}, {0, 0, W - 1, H}, {0.5f, 0.5f}},
      {"a rectangle of that texel alone", {{W - 1, H - 1, 0.75f}}, {W - 1, H - 1, 1, 1}, {0.75f, 0.75f}},
      {"a NaN", {{33, 17, std::nanf("")}}, {}, {-inf, inf}},
  };
  for(const Case& c : cases) {
    std::vector<float> red(size_t(W) * H, 0.5f);
    for(const Texel& t : c.texels)
      red[size_t(t.y) * W + t.x] = t.red;
    const auto     tex = dev().texture(TextureFormat::R32F, W, H, red.data());
    const RedRange r   = c.rect.isEmpty() ? exec->redRange(tex) : exec->redRange(tex, c.rect);
    EXPECT_EQ(r.lo, c.expected.lo) << c.name;
    EXPECT_EQ(r.hi, c.expected.hi) << c.name;
  }

  // Only red counts, as the normalised format reads it.
  std::vector<uint8_t> texels;
  for(uint8_t i = 0; i < 15; ++i)
    texels.insert(texels.end(), {128, uint8_t(i * 10), uint8_t(255 - i), 255});
  const auto     rgba = dev().texture(TextureFormat::RGBA8, 5, 3, texels.data());
  const RedRange rest = exec->redRange(rgba);
  EXPECT_TRUE(rest.isConstant());
  EXPECT_NEAR(rest.lo, 128.f / 255, 1e-6f);
}

TEST_F(GpuExecPasses, UploadReusesAMatchingTargetAndReplacesOthers) {
  Pixmap        img(2, 2, Pixmap::Format::RGBA);
  const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::memcpy(img.data(), texels, 16);

  RenderTarget    target(dev(), TextureFormat::RGBA8, 2, 2);
  const Texture2d before = target.texture();
  exec->uploadPixmap(target, TextureFormat::RGBA8, img);
  EXPECT_TRUE(target.texture() == before);
  EXPECT_EQ(dev().readTexels(target.texture()), std::vector<uint8_t>(texels, texels + 16));
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);

  // Another format: a new target, the old one back in the pool.
  exec->uploadPixmap(target, TextureFormat::RGBA16, img);
  EXPECT_FALSE(target.texture() == before);
  EXPECT_EQ(target.format(), TextureFormat::RGBA16);
  EXPECT_EQ(RenderTargetPool::entryCount(), 1u);

  // Without a format only the size counts: the same size keeps even a 16-bit target.
  const Texture2d wide = target.texture();
  exec->uploadPixmap(target, img);
  EXPECT_TRUE(target.texture() == wide);

  // Another size: a pool target in the exec's own format (one 8-bit channel).
  Pixmap big(4, 2, Pixmap::Format::R);
  std::memset(big.data(), 77, big.dataSize());
  exec->uploadPixmap(target, big);
  EXPECT_EQ(target.w(), 4u);
  EXPECT_EQ(target.format(), TextureFormat::R8);
  EXPECT_EQ(dev().readTexels(target.texture()), std::vector<uint8_t>(8, 77));
  EXPECT_EQ(RenderTargetPool::entryCount(), 2u);
}

TEST_F(GpuExecPasses, MadeTargetsAreClearedInTheExecsFormat) {
  EXPECT_EQ(exec->options(), 0x0300);
  auto cleared = exec->makeCleared({3, 2});
  auto zeros   = exec->makeFilled(3, 2, false);
  auto ones    = exec->makeFilled(3, 2, true);
  for(auto* t : {&cleared, &zeros, &ones}) {
    EXPECT_EQ(t->format(), TextureFormat::R8);
    EXPECT_EQ(t->w(), 3u);
    EXPECT_EQ(t->h(), 2u);
  }
  EXPECT_EQ(dev().readTexels(cleared.texture()), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(dev().readTexels(zeros.texture()), dev().readTexels(cleared.texture()));
  EXPECT_EQ(dev().readTexels(ones.texture()), std::vector<uint8_t>(6, 255));
}

TEST_F(GpuExecPasses, BatchInPiecesGoesToTheQueueEveryPieceAndKeepsTheOrderOfPasses) {
  // Seven clears of 1024², alternating between two targets: the first four fill the first piece
  // (the exec has measured none yet); how the rest is cut depends on how long that one took.
  const struct {
      const char*                name;
      GpuExec::Batch::Submission how;
      uint64_t                   leastWhileRecording;
      uint64_t                   mostWhileRecording;
  } cases[] = {
      {"whole", GpuExec::Batch::Whole, 0, 0},
      {"in pieces", GpuExec::Batch::InPieces, 1, 7 * 4},
  };
  static_assert(GpuExec::PieceTexels == 4u * 1024 * 1024);
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderTarget   a(dev(), TextureFormat::RGBA8, 1024, 1024), b(dev(), TextureFormat::RGBA8, 1024, 1024);
    const uint64_t before         = exec->submissions();
    uint64_t       whileRecording = 0;
    {
      const GpuExec::Batch batch(*exec, c.how);
      for(int i = 0; i < 7; ++i)
        exec->clear(i % 2 == 0 ? a : b, {float(i) / 8, 0, 0, 1});
      // Full pieces went to the queue; the rest is still recording.
      whileRecording = exec->submissions() - before;
      EXPECT_GE(whileRecording, c.leastWhileRecording);
      EXPECT_LE(whileRecording, c.mostWhileRecording);
    }
    EXPECT_LE(exec->submissions() - before, whileRecording + 1);
    EXPECT_GE(exec->submissions() - before, 1u);
    EXPECT_NEAR(exec->readPixel(a.texture())[0], 6.f / 8, 1.f / 255);
    EXPECT_NEAR(exec->readPixel(b.texture())[0], 5.f / 8, 1.f / 255);
  }
}

TEST(GpuExecPieceSize, FollowsWhatTheDeviceDrawsInTheBudget) {
  constexpr double budget = double(GpuExec::PieceBudgetMs);
  const struct {
      const char* name;
      double      texelsPerMs;
      uint64_t    texels;
  } cases[] = {
      {"not measured yet", 0, GpuExec::PieceTexels},
      {"fast device: the most a piece holds", 10.0 * double(GpuExec::PieceTexels) / budget, GpuExec::PieceTexels},
      {"slow device: what it draws in the budget", 100000, uint64_t(100000 * budget)},
      {"very slow device: the least a piece holds", 10, GpuExec::MinPieceTexels},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GpuExec::pieceTexelsAt(c.texelsPerMs), c.texels);
  }
}

namespace {

// Four clears of 1024² in a batch InPieces; returns the submissions they took.
uint64_t fourClears(GpuExec& exec, RenderTarget& a) {
  const uint64_t       before = exec.submissions();
  const GpuExec::Batch batch(exec, GpuExec::Batch::InPieces);
  for(int i = 0; i < 4; ++i)
    exec.clear(a, {float(i) / 8, 0, 0, 1});
  return exec.submissions() - before;
}

// Has the exec measure one slow piece (behind work that holds the queue, as another thread's
// does): at most 4 M texels in 400 ms, under what fills the least a piece holds in the budget, so
// its later batches go in pieces of MinPieceTexels (256 rows of 1024).
void measureASlowPiece(Device& device, GpuExec& exec) {
  RenderTarget a(device, TextureFormat::RGBA8, 1024, 1024);
  QueueHold    hold(device);
  // The piece's time is what is measured: the hold is let go no sooner than this after it went
  // to the queue (later on a busy machine, which only makes the piece slower still).
  std::thread release([&hold] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    hold.release();
  });
  EXPECT_EQ(fourClears(exec, a), 1u) << "4 M texels: one piece, not yet measured";
  release.join();
}
static_assert(double(GpuExec::PieceTexels) / 400 * double(GpuExec::PieceBudgetMs) < double(GpuExec::MinPieceTexels));
static_assert(GpuExec::MinPieceTexels == 256u * 1024);

std::vector<uint8_t> noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> out(bytes);
  for(uint8_t& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b    = uint8_t(seed >> 24);
  }
  return out;
}

}

// Once a piece took long, the next batch goes in smaller pieces, so that a frame queued behind
// one of them waits less; a pass larger than a piece goes in bands of rows, a piece each.
TEST_F(GpuExecPasses, ABatchAfterSlowPiecesGoesInSmallerPieces) {
  measureASlowPiece(dev(), *exec);
  RenderTarget a(dev(), TextureFormat::RGBA8, 1024, 1024);
  EXPECT_EQ(fourClears(*exec, a), 16u) << "each 1024² clear in four bands of 256 rows";
  EXPECT_NEAR(exec->readPixel(a.texture())[0], 3.f / 8, 1.f / 255);
}

// Pieces measured on cheap passes say nothing of what a texel of the next batch costs: once the
// exec has measured a piece, a batch's first piece holds the least a piece holds whatever that
// piece drew, and goes to the queue alone, measured before the next ones are cut.
TEST_F(GpuExecPasses, ABatchsFirstPieceHoldsTheLeastAPieceHolds) {
  RenderTarget a(dev(), TextureFormat::RGBA8, 1024, 1024);
  ASSERT_EQ(fourClears(*exec, a), 1u) << "4 M texels: one piece, not yet measured";
  static_assert(GpuExec::MinPieceTexels == 512u * 512);
  RenderTarget   b(dev(), TextureFormat::RGBA8, 512, 512), c(dev(), TextureFormat::RGBA8, 512, 512);
  const uint64_t before = exec->submissions();
  {
    const GpuExec::Batch batch(*exec, GpuExec::Batch::InPieces);
    exec->clear(b, {0.5f, 0, 0, 1});
    exec->clear(c, {0.25f, 0, 0, 1});
  }
  EXPECT_EQ(exec->submissions() - before, 2u) << "the first clear alone, the second at the batch's end";
  EXPECT_NEAR(exec->readPixel(b.texture())[0], 0.5f, 1.f / 255);
  EXPECT_NEAR(exec->readPixel(c.texture())[0], 0.25f, 1.f / 255);
}

// However small the pieces, a pass or a copy goes in at most MaxBandsPerPass bands: each band
// costs a submission, and a software rasteriser sets every band up over the whole target.
TEST_F(GpuExecPasses, APassGoesInAtMostMaxBandsPerPassBands) {
  constexpr uint32_t W = 2048, H = 2560;
  // 5 M texels: twenty pieces of the least a piece holds, 128 rows each.
  static_assert(uint64_t(W) * H / GpuExec::MinPieceTexels > uint64_t(GpuExec::MaxBandsPerPass));
  const Texture2d src = dev().texture(TextureFormat::RGBA8, W, H, noise(size_t(W) * H * 4, 4).data());
  RenderTarget    cleared(dev(), TextureFormat::RGBA8, W, H), copied(dev(), TextureFormat::RGBA8, W, H),
      sampled(dev(), TextureFormat::RGBA8, W, H);
  const struct {
      const char*           name;
      std::function<void()> pass;
  } cases[] = {
      {"a clear",
       [&] {
         exec->clear(cleared, {0.5f, 0.25f, 0, 1});
       }},
      {"a copy",
       [&] {
         exec->copyRect(copied, src, {0, 0, int32_t(W), int32_t(H)}, 0, 0);
       }},
      {"a pass that copies a texture", [&] { exec->copyTexture(sampled, src); }},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fast bands raise the next batch's pieces: each case starts on an exec that measured
    // only a slow one.
    exec = std::make_unique<GpuExec>(*ctx);
    measureASlowPiece(dev(), *exec);
    const uint64_t before = exec->submissions();
    {
      const GpuExec::Batch batch(*exec, GpuExec::Batch::InPieces);
      c.pass();
    }
    EXPECT_EQ(exec->submissions() - before, uint64_t(GpuExec::MaxBandsPerPass)) << "bands of 160 rows";
  }
  EXPECT_NEAR(exec->readPixel(cleared.texture())[1], 0.25f, 1.f / 255);
  EXPECT_TRUE(dev().readTexels(copied.texture()) == dev().readTexels(src));
  EXPECT_TRUE(dev().readTexels(sampled.texture()) == dev().readTexels(src));
}

// What a pass cut into bands draws is what it draws in one: every texel once, within the clip
// where one is set, the rest of the target kept; the same for a copy and for the merge of several
// channels, whose targets are drawn band by band together.
TEST_F(GpuExecPasses, APassCutIntoBandsDrawsWhatItDrawsWhole) {
  constexpr uint32_t  Side = 1024;
  const Texture2d     src  = dev().texture(TextureFormat::RGBA8, Side, Side, noise(Side * Side * 4, 1).data());
  const Texture2d     dst  = dev().texture(TextureFormat::RGBA8, Side, Side, noise(Side * Side * 4, 2).data());
  const Texture2d     mask = dev().texture(TextureFormat::RGBA8, Side, Side, noise(Side * Side * 4, 3).data());
  const GpuExec::Clip clip{Side, Side, {100, 37, 900, 950}};

  struct Drawn {
      RenderTarget fullscreen, copy, first, second;
  };
  const auto draw = [&](bool inPieces) {
    Drawn d{
        RenderTarget(dev(), TextureFormat::RGBA8, Side, Side), RenderTarget(dev(), TextureFormat::RGBA8, Side, Side),
        RenderTarget(dev(), TextureFormat::RGBA8, Side, Side), RenderTarget(dev(), TextureFormat::RGBA8, Side, Side)};
    for(RenderTarget* t : {&d.fullscreen, &d.copy, &d.first, &d.second})
      exec->copyTexture(*t, dst);
    std::optional<GpuExec::Batch> batch;
    if(inPieces)
      batch.emplace(*exec, GpuExec::Batch::InPieces);
    {
      const GpuExec::ClipScope clipped(*exec, clip);
      exec->applyBrush(d.fullscreen, dst, src, false, 0.7f, {0.2f, 0.9f, 0.4f, 1});
    }
    exec->copyRect(d.copy, src, {3, 5, 1000, 1010}, 20, 9);
    GpuExec::ChannelOutputs  outputs = {};
    GpuExec::ChannelTextures sources = {}, destinations = {};
    GpuExec::ChannelBlends   blends = {};
    outputs[0]                      = &d.first.attachment();
    outputs[3]                      = &d.second.attachment();
    sources[0] = sources[3] = src;
    destinations[0] = destinations[3] = dst;
    blends[0]                         = {LayerBlend::Multiply, 0.8f};
    blends[3]                         = {LayerBlend::Normal, 0.5f};
    exec->mergePaint(outputs, sources, destinations, blends, mask);
    return d;
  };
  const Drawn whole = draw(false);
  measureASlowPiece(dev(), *exec);
  const uint64_t before = exec->submissions();
  const Drawn    banded = draw(true);
  // Four copies of one submission each, then the clipped pass (291 rows a band: four), the copy
  // (262 rows: four) and the merge of two channels (128 rows: eight); a last band smaller than a
  // piece goes with what follows it.
  EXPECT_GE(exec->submissions() - before, 4u + 3 + 3 + 7);
  const struct {
      const char*         name;
      const RenderTarget& whole;
      const RenderTarget& banded;
  } cases[] = {
      {"a clipped pass", whole.fullscreen, banded.fullscreen},
      {"a copy", whole.copy, banded.copy},
      {"a merge's first channel", whole.first, banded.first},
      {"a merge's second channel", whole.second, banded.second},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(dev().readTexels(c.whole.texture()) == dev().readTexels(c.banded.texture()));
  }
}

// A batch that ends on a lost device logs the failure and returns: its wait never throws out of
// the destructor, which would end the program before it could ask about unsaved work.
TEST_F(GpuExecPasses, ABatchEndingOnALostDeviceReturns) {
  exec.reset();
  ctx.reset();
  Device lost(*api);
  {
    GpuContext c(lost);
    GpuExec    e(c);
    Attachment target = lost.attachment(TextureFormat::RGBA8, 4, 4);
    e.clear(target, {0, 0, 0, 1});
    {
      GpuExec::Batch batch(e);
      e.clear(target, {1, 0, 0, 1});
      injectDeviceLoss(lost);
    }
    ZorvaTest::expectGraphicsError([&] { lost.waitIdle(); }, GraphicsErrc::DeviceLost);
  }
}
