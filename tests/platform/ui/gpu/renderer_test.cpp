// The 2D renderer on the test device, checked pixel by pixel.

#include "paintfixture.h"
#include "tests/platform/ui/fontpaths.h"

#include "platform/ui/icon.h"
#include "platform/ui/painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>

using namespace Tempest;
using ZorvaTest::PaintGpuTest;
using ZorvaTest::Rgba;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Half-open on the right and bottom: (5, 7, 10, 6) gives columns 5 to 14 and rows 7 to 12, 60
// pixels.
PixelSet rectPixels(int x, int y, int w, int h) {
  PixelSet s;
  for(int j = y; j < y + h; ++j)
    for(int i = x; i < x + w; ++i)
      s.insert({i, j});
  return s;
}

// The pixels whose red channel differs from the clear colour's.
PixelSet touched(const Pixmap& p) {
  // The test is red against 0, so it suits targets cleared without red, as render() does by
  // default, and a shape drawn without red would go unnoticed.
  PixelSet    s;
  const auto* d = static_cast<const uint8_t*>(p.data());
  for(int y = 0; y < int(p.h()); ++y)
    for(int x = 0; x < int(p.w()); ++x)
      if(d[(size_t(y) * p.w() + size_t(x)) * 4] != 0)
        s.insert({x, y});
  return s;
}

Pixmap pattern(uint32_t w, uint32_t h, const std::function<Rgba(int, int)>& f) {
  Pixmap p(w, h, Pixmap::Format::RGBA);
  auto*  d = static_cast<uint8_t*>(p.data());
  for(int y = 0; y < int(h); ++y)
    for(int x = 0; x < int(w); ++x) {
      const Rgba c = f(x, y);
      for(int k = 0; k < 4; ++k)
        d[(size_t(y) * w + size_t(x)) * 4 + size_t(k)] = uint8_t(c[size_t(k)]);
    }
  return p;
}

}

TEST_F(PaintGpuTest, AnOpaqueRectangleCoversExactlyItsPixels) {
  VectorImage img(32, 24);
  Painter     p(img, *atlas);
  p.setBrush(Brush(Color(1.f, 0.f, 0.f, 0.5f), BlendMode::NoBlend));
  p.drawRect(5, 7, 10, 6);
  const Pixmap out = render(img);
  keep(out, "opaque-rect");
  EXPECT_EQ(touched(out), rectPixels(5, 7, 10, 6));
  // Opaque: the alpha is written as it is, not blended.
  EXPECT_EQ(px(out, 5, 7), (Rgba{255, 0, 0, 128}));
  EXPECT_EQ(px(out, 4, 7), (Rgba{0, 0, 0, 255}));
}

TEST_F(PaintGpuTest, AlphaBlendingMatchesTheFormula) {
  const float dst[3] = {0.2f, 0.4f, 0.6f};
  struct Case {
      Color src;
  };
  for(const Color src : {Color(0.9f, 0.1f, 0.5f, 0.3f), Color(1.f, 1.f, 1.f, 0.05f), Color(0.f, 0.5f, 1.f, 0.75f)}) {
    VectorImage img(8, 8);
    Painter     p(img, *atlas);
    p.setBrush(Brush(src));
    p.drawRect(0, 0, 8, 8);
    const Pixmap out  = render(img, ClearColor{dst[0], dst[1], dst[2], 1.f});
    const Rgba   got  = px(out, 3, 3);
    const float  s[3] = {src.r, src.g, src.b};
    for(int k = 0; k < 3; ++k) {
      // For the first colour, red is 0.9 * 0.3 + 0.2 * 0.7 = 0.41, or 104.55 of 255. The tolerance
      // of 1 covers the rounding of the cleared target and of the result to 8 bits.
      const float expected = (s[k] * src.a + dst[k] * (1.f - src.a)) * 255.f;
      EXPECT_LE(std::fabs(float(got[size_t(k)]) - expected), 1.f) << "component " << k << " alpha " << src.a;
    }
  }
}

TEST_F(PaintGpuTest, ATintAboveOneBrightens) {
  const Pixmap grey    = pattern(4, 4, [](int, int) { return Rgba{64, 64, 64, 255}; });
  const auto   texture = dev().texture(grey, false);
  const Sprite sprite  = atlas->load(grey);
  VectorImage  img(16, 8);
  Painter      p(img, *atlas);
  p.setBrush(Brush(texture, Color(2.f, 2.f, 2.f, 1.f), BlendMode::NoBlend));
  p.drawRect(0, 0, 8, 8);
  p.setBrush(Brush(sprite, Color(2.f, 2.f, 2.f, 1.f), BlendMode::Alpha));
  p.drawRect(8, 0, 8, 8);
  const Pixmap out = render(img);
  // Column 3 lies in the half drawn from the separate texture and 11 in the half drawn from the
  // atlas sprite. Twice 64 is 128, while a tint clamped to 1 would leave 64.
  for(int x : {3, 11}) {
    const Rgba c = px(out, x, 4);
    EXPECT_NEAR(c[0], 128, 1) << x;
    EXPECT_NEAR(c[2], 128, 1) << x;
  }
}

TEST_F(PaintGpuTest, SourceCornersSelectTheRightTexels) {
  // Red encodes the column and green the row, so each texel is unique and a shift by one shows as
  // a difference of 30; the largest value is 7 * 30 + 10 = 220.
  const Pixmap texels  = pattern(8, 8, [](int x, int y) { return Rgba{x * 30 + 10, y * 30 + 10, 77, 255}; });
  const auto   texture = dev().texture(texels, false);
  const Sprite sprite  = atlas->load(texels);
  VectorImage  img(16, 8);
  Painter      p(img, *atlas);
  p.setBrush(Brush(texture, BlendMode::NoBlend));
  // The last four numbers are source corners, not a size: (2, 3) to (6, 7) is 4 by 4 texels on 4
  // by 4 pixels, so nothing is scaled and the comparison can be exact.
  p.drawRect(0, 0, 4, 4, 2, 3, 6, 7);
  p.setBrush(Brush(sprite, BlendMode::NoBlend));
  p.drawRect(8, 0, 4, 4, 2, 3, 6, 7);
  // The last four texels of row 5, as the nine-patch edges take "(image width - c, 0, image width, 22)".
  p.drawRect(8, 6, 4, 1, 4, 5, 8, 6);
  const Pixmap out = render(img);
  keep(out, "source-corners");
  for(int base : {0, 8})
    for(int j = 0; j < 4; ++j)
      for(int i = 0; i < 4; ++i)
        EXPECT_EQ(px(out, base + i, j), px(texels, 2 + i, 3 + j)) << base << ": " << i << "," << j;
  for(int i = 0; i < 4; ++i)
    EXPECT_EQ(px(out, 8 + i, 6), px(texels, 4 + i, 5));
}

TEST_F(PaintGpuTest, FramesCloseExactlyWithoutOvershoot) {
  const int x = 10, y = 8, w = 20, h = 12;
  struct Frame {
      const char*                     name;
      std::vector<std::array<int, 4>> lines;
      PixelSet                        ring;
  };
  // Corners are inclusive here, while a line's end point is not drawn: from x to x + w it covers w
  // pixels. Hence the group panel's ring ends at x + w - 1 where its lines end at x + w.
  auto ring = [](int l, int t, int r, int b) {
    PixelSet s;
    for(int i = l; i <= r; ++i) {
      s.insert({i, t});
      s.insert({i, b});
    }
    for(int j = t; j <= b; ++j) {
      s.insert({l, j});
      s.insert({r, j});
    }
    return s;
  };
  // With x = 10 and w = 20 the shadow panel's top line runs from 9 to 31 and fills columns 9 to
  // 30. Its side lines cover rows 8 to 19, since the corners in rows 7 and 20 belong to the
  // horizontal lines.
  const Frame frames[] = {
      // The shadow panel: one pixel outside the rectangle.
      {"shadow-panel",
       {{x - 1, y - 1, x + w + 1, y - 1},
        {x - 1, y + h, x + w + 1, y + h},
        {x - 1, y, x - 1, y + h},
        {x + w, y, x + w, y + h}},
       ring(x - 1, y - 1, x + w, y + h)},
      // The group panel: its outermost pixels.
      {"group-panel",
       {{x, y, x + w, y}, {x, y + h - 1, x + w, y + h - 1}, {x, y, x, y + h}, {x + w - 1, y, x + w - 1, y + h}},
       ring(x, y, x + w - 1, y + h - 1)},
      // The settings category button, relative to its own origin.
      {"category-button",
       {{0, 0, w, 0}, {0, h - 1, w, h - 1}, {0, 1, 0, h - 1}, {w - 1, 1, w - 1, h - 1}},
       ring(x, y, x + w - 1, y + h - 1)},
  };
  for(const auto& f : frames) {
    VectorImage img(48, 32);
    Painter     p(img, *atlas);
    p.setPen(Pen(Color(1.f, 1.f, 1.f, 1.f), BlendMode::NoBlend, 1.f));
    // This frame's lines start at the origin but its ring is in image coordinates, so the painter
    // is moved to (10, 8) to bring them together.
    if(std::string(f.name) == "category-button")
      p.translate(float(x), float(y));
    for(const auto& l : f.lines)
      p.drawLine(l[0], l[1], l[2], l[3]);
    const Pixmap out = render(img);
    keep(out, std::string("frame-") + f.name);
    EXPECT_EQ(touched(out), f.ring) << f.name;
  }
}

TEST_F(PaintGpuTest, TheScissorClips) {
  VectorImage img(32, 32);
  Painter     p(img, *atlas);
  p.setBrush(Brush(Color(1.f, 0.f, 0.f, 1.f), BlendMode::NoBlend));
  p.setScissor(4, 6, 8, 10);
  p.drawRect(0, 0, 32, 32);
  // Turned geometry is clipped by the GPU scissor instead.
  p.setScissor(20, 20, 6, 6);
  // The turn must not affect the scissor, which stays an upright 6 by 6 square. The 20 by 20
  // rectangle is centred on the pivot, so once turned its edges are still 10 pixels away, beyond
  // the scissor's corners at about 4.2; the whole scissor is therefore filled.
  p.rotate(45, 23, 23);
  p.drawRect(13, 13, 20, 20);
  const Pixmap out = render(img);
  keep(out, "scissor");
  PixelSet       expected = rectPixels(4, 6, 8, 10);
  const PixelSet second   = rectPixels(20, 20, 6, 6);
  expected.insert(second.begin(), second.end());
  EXPECT_EQ(touched(out), expected);
}

TEST_F(PaintGpuTest, AQuarterTurnAboutACentreLandsWhereExpected) {
  VectorImage img(32, 32);
  Painter     p(img, *atlas);
  p.setBrush(Brush(Color(1.f, 0.f, 0.f, 1.f), BlendMode::NoBlend));
  p.rotate(90, 16, 16);
  // The edges at x = 4 and 14 turn into y = 4 and 14, and those at y = 8 and 12 into x = 24 and
  // 20, so the 10 by 4 rectangle ends as 4 by 10 at (20, 4).
  p.drawRect(4, 8, 10, 4);
  const Pixmap out = render(img);
  keep(out, "quarter-turn");
  // Clockwise about (16, 16): (x, y) goes to (32 - y, x).
  EXPECT_EQ(touched(out), rectPixels(20, 4, 4, 10));
}

TEST_F(PaintGpuTest, AnAttachmentRenderedEarlierInTheSameCommandBufferIsABrush) {
  auto        offscreen = dev().attachment(TextureFormat::RGBA8, 16, 16);
  VectorImage first(16, 16);
  {
    Painter p(first, *atlas);
    p.setBrush(Brush(Color(0.f, 1.f, 0.f, 1.f), BlendMode::NoBlend));
    p.drawRect(0, 0, 8, 16);
  }
  VectorImage second(16, 16);
  {
    Painter p(second, *atlas);
    // The brush is made before anything is rendered into the attachment; its content is produced
    // when the command buffer runs, so what counts is the order of the passes below.
    p.setBrush(Brush(offscreen, BlendMode::NoBlend, ClampMode::ClampToEdge));
    p.drawRect(0, 0, 16, 16);
  }
  auto              target = dev().attachment(TextureFormat::RGBA8, 16, 16);
  VectorImage::Mesh m1(dev()), m2(dev());
  m1.update(first);
  m2.update(second);
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({ColorTarget(offscreen, ClearColor{0.f, 0.f, 1.f, 1.f})});
    m1.draw(enc);
    enc.setFramebuffer({ColorTarget(target, ClearColor{0.f, 0.f, 0.f, 1.f})});
    m2.draw(enc);
    enc.setFramebuffer({});
  });
  const Pixmap out = dev().readPixels(target);
  // Column 3 shows the green drawn by the first pass and column 12 the blue of its clear, so both
  // effects reached the brush.
  EXPECT_EQ(px(out, 3, 8), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(px(out, 12, 8), (Rgba{0, 0, 255, 255}));
}

TEST_F(PaintGpuTest, TextInkStaysInsideItsBoxAndSitsOnItsBaseline) {
  Font f(ZorvaTest::lightFace(), ZorvaTest::boldFace(), ZorvaTest::lightItalicFace(), ZorvaTest::italicFace());
  struct Case {
      const char* text;
      float       size;
  };
  for(const Case c : {Case{"HHxH", 18.f}, Case{"HILT", 16.f}, Case{"EH", 30.f}}) {
    f.setPixelSize(c.size);
    const int   x = 6, baseline = 40;
    VectorImage img(128, 64);
    Painter     p(img, *atlas);
    p.setFont(f);
    p.setBrush(Brush(Color(1.f)));
    p.drawText(x, baseline, c.text);
    const Pixmap out = render(img);
    keep(out, std::string("text-") + c.text);

    const Size box = f.textSize(c.text);
    // The bounds start beyond any pixel, so the first ink replaces them. Without ink bottom stays
    // -1 and the assertion below stops the test.
    int        top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
    for(const auto& [i, j] : touched(out)) {
      top    = std::min(top, j);
      bottom = std::max(bottom, j);
      left   = std::min(left, i);
      right  = std::max(right, i);
    }
    ASSERT_GE(bottom, 0) << c.text;
    EXPECT_GE(left, x) << c.text;
    EXPECT_LT(right, x + box.w) << c.text;
    EXPECT_GE(top, baseline - f.ascent()) << c.text;
    EXPECT_LT(bottom, baseline - f.ascent() + box.h) << c.text;
    // Capitals without descenders sit on the baseline: the last row of ink is the one above it,
    // and it is solid.
    EXPECT_EQ(bottom, baseline - 1) << c.text;
    int solid = 0;
    // The brightest pixel of the row is enough, as the gaps between letters are dark. Text set
    // half a pixel off would spread the ends of the stems over two rows and leave this one dimmer.
    for(int i = x; i < x + box.w; ++i)
      solid = std::max(solid, px(out, i, baseline - 1)[0]);
    EXPECT_GT(solid, 200) << c.text;
  }
}

TEST_F(PaintGpuTest, LinearFilteringNeverReadsANeighbourSprite) {
  const Sprite red   = atlas->load(pattern(4, 4, [](int, int) { return Rgba{255, 0, 0, 255}; }));
  const Sprite green = atlas->load(pattern(4, 4, [](int, int) { return Rgba{0, 255, 0, 255}; }));
  // Sprites on separate pages could not bleed into each other, and the test would prove nothing.
  ASSERT_EQ(red.pageId(), green.pageId());
  VectorImage img(64, 32);
  Painter     p(img, *atlas);
  p.setBrush(Brush(red, BlendMode::NoBlend));
  // The 4 texels are stretched over 32 pixels, so the first pixel samples at 0.5 / 8 = 0.0625
  // texels, left of the first texel centre at 0.5, where linear filtering also reads what lies
  // beyond the sprite's edge.
  p.drawRect(0, 0, 32, 32);
  p.setBrush(Brush(green, BlendMode::NoBlend));
  p.drawRect(32, 0, 32, 32);
  const Pixmap out = render(img);
  for(int y = 0; y < 32; ++y)
    for(int x = 0; x < 64; ++x)
      ASSERT_EQ(px(out, x, y), x < 32 ? (Rgba{255, 0, 0, 255}) : (Rgba{0, 255, 0, 255})) << x << "," << y;
}

TEST_F(PaintGpuTest, AtlasPagesThatGrowNeverChangeTexelsASubmittedFrameReads) {
  const Sprite a = atlas->load(pattern(4, 4, [](int, int) { return Rgba{255, 0, 0, 255}; }));
  VectorImage  one(8, 8);
  {
    Painter p(one, *atlas);
    p.setBrush(Brush(a, BlendMode::NoBlend));
    p.drawRect(0, 0, 8, 8);
  }
  auto              t1 = dev().attachment(TextureFormat::RGBA8, 8, 8);
  auto              t2 = dev().attachment(TextureFormat::RGBA8, 8, 8);
  VectorImage::Mesh m1(dev()), m2(dev());
  m1.update(one);
  // Keeps hold of the texture the first frame was recorded with, to compare after the page has
  // moved on.
  const Texture2d firstPage = a.pageTexture();
  auto            cmd1      = dev().commandBuffer();
  auto            fence1    = dev().fence();
  {
    auto enc = cmd1.startEncoding(dev());
    enc.setFramebuffer({ColorTarget(t1, ClearColor{})});
    m1.draw(enc);
    enc.setFramebuffer({});
  }
  dev().submit(cmd1, fence1);

  // While the first frame may still run, the page grows.
  const Sprite b = atlas->load(pattern(4, 4, [](int, int) { return Rgba{0, 0, 255, 255}; }));
  ASSERT_EQ(a.pageId(), b.pageId());
  VectorImage two(8, 8);
  {
    Painter p(two, *atlas);
    p.setBrush(Brush(b, BlendMode::NoBlend));
    p.drawRect(0, 0, 8, 8);
  }
  m2.update(two);
  EXPECT_FALSE(a.pageTexture() == firstPage) << "new texels went into a new texture";
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({ColorTarget(t2, ClearColor{})});
    m2.draw(enc);
    enc.setFramebuffer({});
  });
  // The first frame's fence is waited for only now, after the page has changed; its target is read
  // once that frame is done.
  fence1.wait();
  EXPECT_EQ(px(dev().readPixels(t1), 4, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(px(dev().readPixels(t2), 4, 4), (Rgba{0, 0, 255, 255}));
  // The first texture still has nothing where the second sprite went.
  const Pixmap before = dev().readPixels(firstPage);
  // Looks up the second sprite's place in the old texture, one texel inside its edge; zeros mean
  // the new texels were not written in place.
  EXPECT_EQ(px(before, b.rect().x + 1, b.rect().y + 1), (Rgba{0, 0, 0, 0}));
}

TEST_F(PaintGpuTest, DisabledIconsAreGreyedAndFainter) {
  const Icon  icon(pattern(32, 32, [](int, int) { return Rgba{230, 90, 20, 255}; }), *atlas);
  VectorImage img(64, 32);
  Painter     p(img, *atlas);
  p.setBrush(Brush(icon.sprite(32, 32), BlendMode::NoBlend));
  p.drawRect(0, 0, 32, 32);
  p.setBrush(Brush(icon.sprite(32, 32, Icon::Disabled), BlendMode::NoBlend));
  p.drawRect(32, 0, 32, 32);
  const Pixmap out = render(img);
  EXPECT_EQ(px(out, 10, 10), (Rgba{230, 90, 20, 255}));
  const Rgba grey = px(out, 42, 10);
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  // The weighted sum is 69 + 53.1 + 2.2 = 124.3, and the alpha checked next is about half of 255.
  EXPECT_NEAR(grey[0], 0.3 * 230 + 0.59 * 90 + 0.11 * 20, 2);
  EXPECT_NEAR(grey[3], 128, 1);
}
