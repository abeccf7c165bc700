#include "tests/ui/widgets/viewfixture.h"

#include "gpu/environment.h"
#include "gpu/resources.h"
#include "platform/gfx/faultinjection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tempest;
using ZorvaTest::ViewTest;

namespace {

using Colour       = std::optional<std::array<float, 4>>;
constexpr float Pi = 3.14159f;

std::array<float, 3> toneMap(std::array<float, 3> c) {
  const float L = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  if(L <= 0)
    return {0, 0, 0};
  const float Lm = L * (1 + L) / (1 + L);
  for(auto& v : c)
    v = std::pow(v * Lm / L, 0.4545454f);
  return c;
}

// Where the sky program samples the environment for a ray.
std::array<float, 2> skyCoord(std::array<float, 3> r) {
  const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  for(auto& v : r)
    v /= len;
  float u = (std::atan2(r[1], r[0]) + Pi) / (2 * Pi);
  float v = (std::atan2(r[2], std::hypot(r[0], r[1])) + Pi) / (2 * Pi);
  u       = -(u + 0.25f);
  return {u, v};
}

// The centre of pixel (x, y) of a 64 x 64 target in normalised device coordinates.
std::array<float, 2> ndc(int x, int y) { return {(float(x) + 0.5f) / 32.f - 1.f, (float(y) + 0.5f) / 32.f - 1.f}; }

// Distance of a coordinate from the nearest texel edge, in texels, for a texture of n texels.
float edgeDistance(float c, int n) {
  const float t = c * float(n);
  return std::fabs(t - std::round(t));
}

}

// The sky program over a float target: the environment read through the inverse of a
// view-projection.
class SkyProgramTest : public ViewTest {
  protected:
    std::vector<std::array<float, 4>> drawSky(const Texture2d& env, const Matrix4x4& inverse, const Sampler& sampler,
                                              const std::string& name, ClearColor clear = {0, 0, 0, 1}) {
      auto ubo = dev().ubo(inverse);
      auto set = dev().descriptors(res->sky);
      set.set(0, ubo);
      set.set(1, env, sampler);
      auto t = target(TextureFormat::RGBA32F);
      drawInto(
          t,
          [&](Encoder<CommandBuffer>& enc) {
            enc.setUniforms(res->sky, set);
            enc.draw(res->skyQuad);
          },
          clear);
      keepTarget(t.color, name);
      return pixels(t.color);
    }
};

TEST_F(ViewTest, OneTexShowsTheChosenChannelSpreadWhereItHoldsOneValue) {
  struct Case {
      const char*          name;
      uint8_t              channel;
      TextureFormat        format;
      std::array<float, 4> texel;
      std::array<int, 3>   expected;
  };
  const Case cases[] = {
      {"albedo_rgba", 0, TextureFormat::RGBA8, {200 / 255.f, 100 / 255.f, 50 / 255.f, 1}, {200, 100, 50}},
      {"albedo_one_component", 0, TextureFormat::R8, {90 / 255.f, 0, 0, 1}, {90, 90, 90}},
      {"metallic_rgba", 2, TextureFormat::RGBA8, {180 / 255.f, 20 / 255.f, 20 / 255.f, 1}, {180, 180, 180}},
      {"emission_rgba", 6, TextureFormat::RGBA8, {10 / 255.f, 220 / 255.f, 30 / 255.f, 1}, {10, 220, 30}},
  };
  const auto quad = upload(ZorvaTest::square(0.5f));
  for(const auto& c : cases) {
    std::array<Colour, 7> colours;
    colours[c.channel] = c.texel;
    ChannelSet set     = material(colours, c.format);
    Scene3d    scene;
    frontCamera(scene);
    scene.setMaterial(&set);
    auto t = target();
    drawMesh(t, scene, res->one_tex, quad, c.channel);
    const auto p  = keepTarget(t.color, std::string("one_tex_") + c.name);
    const auto px = this->px(p, 32, 32);
    for(int k = 0; k < 3; ++k)
      EXPECT_NEAR(px[k], c.expected[k], 1) << c.name << " component " << k;
    EXPECT_EQ(this->px(p, 1, 1)[0], 0) << c.name << ": the square leaves the corner clear";
  }
}

TEST_F(ViewTest, ChannelBindingsFallBackForMissingOrEmptyTargets) {
  ChannelSet set(1, PixelFormat());
  set[0].set(0, filled({1, 0, 0, 1}));
  set[0].set(3, filled({1, 0, 0, 1}, TextureFormat::R8));
  Scene3d scene;

  const auto all = scene.channelBindings(&set, 0, Scene3d::AllChannels);
  EXPECT_FALSE(all[0].fallback);
  EXPECT_FALSE(all[0].redAsGrey);
  EXPECT_FALSE(all[3].fallback);
  EXPECT_TRUE(all[3].redAsGrey);
  // Empty slots: their channel's fallback (Normal flat, Displacement grey, Emission black).
  EXPECT_EQ(all[1].texture, &res->fallbackNormal);
  EXPECT_EQ(all[5].texture, &res->fallbackGrey);
  EXPECT_EQ(all[6].texture, &res->fallbackBlack);
  EXPECT_EQ(all[2].texture, &res->fallbackBlack);

  // One channel at binding 4; the whole material with channel 7.
  const auto rough = scene.channelBindings(&set, 0, 3);
  EXPECT_EQ(rough[0].source, 3);
  EXPECT_TRUE(rough[0].redAsGrey);

  // No material at all, or a tile the set does not have: every channel falls back.
  for(const auto& b : scene.channelBindings(nullptr, 0, Scene3d::AllChannels))
    EXPECT_TRUE(b.fallback);
  EXPECT_TRUE(scene.channelBindings(&set, 4, Scene3d::AllChannels)[0].fallback);
}

TEST_F(SkyProgramTest, ShowsTheEnvironmentTexelOfEachRayToneMapped) {
  // 8 x 4 texels of distinct colours, read with the nearest texel.
  constexpr int                     W = 8, H = 4;
  std::vector<std::array<float, 4>> texels(W * H);
  for(int i = 0; i < W * H; ++i)
    texels[i] = {0.05f + 0.1f * float(i % W), 0.1f + 0.4f * float(i / W), float((i * 7) % 5) * 0.3f, 1};
  Texture2d env = dev().texture(TextureFormat::RGBA32F, W, H, texels.data());

  Scene3d scene;
  scene.setPerspective(Size, Size);
  scene.setRotation(15, 105);
  Matrix4x4 inv = scene.viewProjection();
  inv.inverse();

  const auto px = drawSky(env, inv, Sampler::nearest(), "sky");

  int checked = 0;
  for(int y = 0; y < int(Size); ++y)
    for(int x = 0; x < int(Size); ++x) {
      const auto s  = ndc(x, y);
      const auto v  = inv.project(s[0], s[1], 1, 1);
      const auto uv = skyCoord({-v[0], -v[1], -v[2]});
      if(edgeDistance(uv[0], W) < 0.02f || edgeDistance(uv[1], H) < 0.02f)
        continue;
      const int   tx   = ((int(std::floor(uv[0] * W)) % W) + W) % W;
      const int   ty   = std::clamp(int(std::floor(uv[1] * H)), 0, H - 1);
      const auto& e    = texels[size_t(ty * W + tx)];
      const auto  want = toneMap({e[0], e[1], e[2]});
      for(int c = 0; c < 3; ++c)
        ASSERT_NEAR(px[size_t(y) * Size + size_t(x)][c], want[c], 2e-3) << "pixel " << x << ", " << y;
      EXPECT_FLOAT_EQ(px[size_t(y) * Size + size_t(x)][3], 1.f);
      ++checked;
    }
  EXPECT_GT(checked, 3000);
}

// The tone map of a colour without luminance would divide by zero.
TEST_F(SkyProgramTest, BlackStaysBlack) {
  std::vector<std::array<float, 4>> black(8 * 4, {0, 0, 0, 1});
  Texture2d                         env = dev().texture(TextureFormat::RGBA32F, 8, 4, black.data());
  const Matrix4x4                   inv = Matrix4x4::perspectiveMatrix(45, 1, 0.1f, 100).inverted();
  for(const auto& p : drawSky(env, inv, Sampler::anisotrophy(), "sky_black", {0.5f, 0.5f, 0.5f, 1}))
    for(int c = 0; c < 3; ++c)
      ASSERT_EQ(p[c], 0.f);
}

TEST_F(ViewTest, DisplacementMovesTheSurfaceOnlyAwayFromMidGreyAndNeverInUv) {
  if(!res->tessellation)
    GTEST_SKIP() << "the device cannot tessellate";
  const auto ball   = upload(ZorvaTest::sphere(0.8f));
  auto       render = [&](const RenderPipeline& p, float texel, float displace, const std::string& name) {
    std::array<Colour, 7> colours;
    colours[5]     = std::array<float, 4>{texel, texel, texel, 1};
    ChannelSet set = material(colours);
    Scene3d    scene;
    frontCamera(scene);
    scene.setMaterial(&set);
    scene.setDisplace(displace);
    Matrix4x4 uv;
    uv.scale(0.8f);
    scene.setUvMatrix(uv);
    auto t = target();
    drawMesh(t, scene, p, ball, 0);
    keepTarget(t.color, name);
    return pixels(t.color);
  };
  const float mid      = 128 / 255.f;
  const auto  flat     = render(res->one_tex, mid, 0, "displace_none");
  const auto  midGrey  = render(res->one_tex, mid, 0.3f, "displace_mid_grey");
  const auto  outwards = render(res->one_tex, 1, 0.3f, "displace_full");
  EXPECT_EQ(midGrey, flat);
  EXPECT_GT(covered(outwards), covered(flat) + 300) << "255 pushes the silhouette outwards";

  for(const RenderPipeline* p : {&res->one_tex_uv, &res->uv_view}) {
    const auto layout    = render(*p, mid, 0, "uv_layout");
    const auto displaced = render(*p, 1, 0.5f, "uv_layout_displaced");
    EXPECT_EQ(layout, displaced) << "the UV layout is never displaced";
    EXPECT_GT(covered(layout), 1000u);
  }
}

// A stroke in progress shows as the views sample the channels, as the compositor will lay it
// over the painted effect: the brush's colour over each channel it paints, by the coverage of
// the tile's target times the opacity. Every other channel, texture set or fallback shows as it
// is. Where the composition already carries part of the stroke, only the rest is laid over it.
TEST_F(ViewTest, AStrokeInProgressShowsOverTheChannelsItPaints) {
  const std::array<float, 4> albedo{0.2f, 0.4f, 0.6f, 1}, metallic{0.3f, 0.3f, 0.3f, 1};
  const std::array<float, 3> brush{0.9f, 0.1f, 0.1f};
  const float                coverage = 128 / 255.f, opacity = 0.8f;
  struct Case {
      const char*   name;
      uint8_t       channel; // shown alone
      TextureFormat coverageFormat;
      bool          enabled; // the brush paints the channel
      bool          held;    // the set holds the channel
      size_t        strokeSet;
      bool          shows;
      float         carried = 0; // the coverage the composition carries
  } const cases[] = {
      {"albedo", 0, TextureFormat::RGBA8, true, true, 0, true},
      {"one_component_coverage", 0, TextureFormat::R8, true, true, 0, true},
      {"metallic_as_grey", 2, TextureFormat::RGBA8, true, true, 0, true},
      {"channel_left_alone", 0, TextureFormat::RGBA8, false, true, 0, false},
      {"another_set", 0, TextureFormat::RGBA8, true, true, 1, false},
      {"channel_not_held", 2, TextureFormat::RGBA8, true, false, 0, false},
      {"channel_never_painted", 6, TextureFormat::RGBA8, true, true, 0, false},
      {"part_carried", 0, TextureFormat::RGBA8, true, true, 0, true, 64 / 255.f},
      {"part_carried_one_component", 0, TextureFormat::R8, true, true, 0, true, 64 / 255.f},
      {"all_carried", 0, TextureFormat::RGBA8, true, true, 0, false, coverage},
  };
  const auto quad = upload(ZorvaTest::square(0.5f));
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<float, 4> below = c.channel == 2 ? metallic : albedo;
    std::array<Colour, 7>      colours;
    if(c.held)
      colours[c.channel] = below;
    ChannelSet                set = material(colours);
    std::vector<RenderTarget> tiles;
    std::vector<RenderTarget> carried;
    const auto                coverageOf = [&](float v) {
      return c.coverageFormat == TextureFormat::R8 ? filled({v, 0, 0, 0}, TextureFormat::R8) : filled({0, 0, 0, v});
    };
    tiles.push_back(coverageOf(coverage));
    if(c.carried > 0)
      carried.push_back(coverageOf(c.carried));
    Scene3d::Stroke stroke{c.strokeSet, tiles, {}, carried};
    stroke.brush.opacity            = opacity;
    stroke.brush.colors[c.channel]  = {brush[0], brush[1], brush[2], 1};
    stroke.brush.enables[c.channel] = c.enabled ? 1 : 0;
    // Two sets of the same channels: the view draws the first.
    Scene3d::TextureSets sets{&set, &set};
    Scene3d              scene;
    frontCamera(scene);
    scene.setTextureSets(&sets);
    scene.setStroke(&stroke);
    auto t = target();
    drawMesh(t, scene, res->one_tex_flat, quad, c.channel);
    const auto shown = px(keepTarget(t.color, std::string("stroke_over_") + c.name), 32, 32);

    // What the compositor writes; a scalar channel is read as grey, and takes the brush's red.
    // The part carried is in `below` already: laid over by the rest, the whole stroke shows.
    const float sc = c.carried * opacity;
    const float sa = (coverage * opacity - sc) / (1 - sc);
    for(int k = 0; k < 3; ++k) {
      const float under    = c.held ? below[size_t(k)] : 0.f;
      const float colour   = brush[c.channel == 2 ? 0 : size_t(k)];
      const float expected = c.shows ? under * (1 - sa) + colour * sa : under;
      EXPECT_NEAR(shown[k], expected * 255, 2) << "component " << k;
    }
  }
}

// A stroke that ended before the one in progress began, and that no composition shown carries
// whole yet, is laid first, beyond the part of it carried, and the stroke in progress over it,
// as the compositor will lay them one after the other.
TEST_F(ViewTest, TheStrokeBeforeIsLaidUnderTheStrokeInProgress) {
  const std::array<float, 4> albedo{0.2f, 0.4f, 0.6f, 1};
  const std::array<float, 3> earlier{0.1f, 0.8f, 0.2f}, later{0.9f, 0.1f, 0.1f};
  const float                coverage = 128 / 255.f, opacity = 0.8f;
  struct Case {
      const char* name;
      bool        current;       // a stroke in progress
      float       beforeCarried; // the coverage of the stroke before the composition carries
  } const cases[] = {
      {"before_alone", false, 0},
      {"before_then_current", true, 0},
      {"before_part_carried", true, 64 / 255.f},
      {"before_all_carried", true, coverage},
  };
  const auto quad = upload(ZorvaTest::square(0.5f));
  const auto lay  = [&](std::array<float, 3> under, const std::array<float, 3>& colour, float sa) {
    for(size_t k = 0; k < 3; ++k)
      under[k] = under[k] * (1 - sa) + colour[k] * sa;
    return under;
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<Colour, 7> colours;
    colours[0]                    = albedo;
    ChannelSet                set = material(colours);
    std::vector<RenderTarget> tiles, carried;
    tiles.push_back(filled({0, 0, 0, coverage}));
    if(c.beforeCarried > 0)
      carried.push_back(filled({0, 0, 0, c.beforeCarried}));
    Scene3d::Stroke before{0, tiles, {}, carried}, current{0, tiles, {}, {}};
    for(auto [s, colour] : {std::pair{&before, earlier}, std::pair{&current, later}}) {
      s->brush.opacity    = opacity;
      s->brush.colors[0]  = {colour[0], colour[1], colour[2], 1};
      s->brush.enables[0] = 1;
    }
    Scene3d::TextureSets sets{&set};
    Scene3d              scene;
    frontCamera(scene);
    scene.setTextureSets(&sets);
    scene.setStrokeBefore(&before);
    scene.setStroke(c.current ? &current : nullptr);
    auto t = target();
    drawMesh(t, scene, res->one_tex_flat, quad, 0);
    const auto shown = px(keepTarget(t.color, std::string("strokes_") + c.name), 32, 32);

    const float sc       = c.beforeCarried * opacity;
    const float sBefore  = (coverage * opacity - sc) / (1 - sc);
    auto        expected = lay({albedo[0], albedo[1], albedo[2]}, earlier, sBefore);
    if(c.current)
      expected = lay(expected, later, coverage * opacity);
    for(size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(shown[k], expected[k] * 255, 2) << "component " << k;
  }
}

// The displacement a stroke paints moves the surface before any composition carries it.
TEST_F(ViewTest, AStrokePaintingTheDisplacementMovesTheSurface) {
  if(!res->tessellation)
    GTEST_SKIP() << "the device cannot tessellate";
  const auto  ball   = upload(ZorvaTest::sphere(0.8f));
  const float mid    = 128 / 255.f;
  const auto  render = [&](float texel, const Scene3d::Stroke* stroke, const std::string& name) {
    std::array<Colour, 7> colours;
    colours[5]               = std::array<float, 4>{texel, texel, texel, 1};
    ChannelSet           set = material(colours);
    Scene3d::TextureSets sets{&set};
    Scene3d              scene;
    frontCamera(scene);
    scene.setTextureSets(&sets);
    scene.setStroke(stroke);
    scene.setDisplace(0.3f);
    auto t = target();
    drawMesh(t, scene, res->one_tex, ball, 0);
    keepTarget(t.color, name);
    return pixels(t.color);
  };
  std::vector<RenderTarget> tiles;
  tiles.push_back(filled({0, 0, 0, 1}));
  Scene3d::Stroke stroke{0, tiles, {}, {}};
  stroke.brush.colors[5]  = {1, 1, 1, 1};
  stroke.brush.enables[5] = 1;
  const auto flat         = render(mid, nullptr, "stroke_displace_none");
  const auto painted      = render(mid, &stroke, "stroke_displace_painted");
  EXPECT_GT(covered(painted), covered(flat) + 300) << "a full stroke of white pushes the silhouette outwards";
  EXPECT_EQ(painted, render(1, nullptr, "stroke_displace_composed")) << "as the composition carrying it will";
}

TEST_F(ViewTest, WithoutTessellationOneTexMatchesTheTessellatedRenderAtMidGrey) {
  if(!res->tessellation)
    GTEST_SKIP() << "the device cannot tessellate";
  const auto ball   = upload(ZorvaTest::sphere(0.8f));
  auto       render = [&](const std::string& name) {
    std::array<Colour, 7> colours;
    colours[0]     = std::array<float, 4>{0.9f, 0.6f, 0.2f, 1};
    colours[5]     = std::array<float, 4>{128 / 255.f, 0, 0, 1};
    ChannelSet set = material(colours);
    Scene3d    scene;
    frontCamera(scene);
    scene.setMaterial(&set);
    scene.setDisplace(0.3f);
    auto t = target();
    drawMesh(t, scene, res->one_tex, ball, 0);
    keepTarget(t.color, name);
    return pixels(t.color);
  };
  const auto tessellated = render("one_tex_tessellated");

  // The same Resources without tessellation.
  Resources::Setup setup;
  setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  setup.environmentPath = (dir / "small.hdr").string();
  setup.noTessellation  = true;
  res.reset();
  res = std::make_unique<Resources>(dev(), setup);
  ASSERT_FALSE(res->tessellation);
  const auto plain = render("one_tex_no_tess");

  ASSERT_EQ(plain.size(), tessellated.size());
  size_t differ = 0;
  for(size_t i = 0; i < plain.size(); ++i)
    for(int c = 0; c < 3; ++c)
      if(std::fabs(plain[i][c] - tessellated[i][c]) > 2.f / 255)
        ++differ;
  // Only the silhouette's edge pixels may differ: the tessellated sphere's flat pieces are smaller.
  EXPECT_LT(differ, 40u);
}

// Tessellation only serves a displacement that varies over the surface: a set whose surface
// nothing moves, or moves by one value everywhere (one texel, or an image measured to hold one
// value, with or without a stroke laying that value over it), is drawn flat.
TEST_F(ViewTest, OnlyASetDisplacedByAVaryingImageTessellates) {
  const std::array<float, 4> white = {1, 1, 1, 1};
  enum Displacement { None, OneTexel, Image };
  // What the set's maker measured of the displacement's red.
  enum Measured { Unmeasured, OneValue, Varying };
  constexpr float NoStroke = -1, Rest = 128 / 255.f;
  struct Case {
      const char*  name;
      float        scale;
      Displacement displacement;
      Measured     measured;
      float        stroke; // the red of a stroke painting the displacement laid over the set
      bool         tessellates;
  } const cases[] = {
      {"an image and a scale", 0.3f, Image, Unmeasured, NoStroke, true},
      {"an image at scale 0", 0.f, Image, Unmeasured, NoStroke, false},
      {"the grey fallback", 0.3f, None, Unmeasured, NoStroke, false},
      {"a stroke over the grey fallback", 0.3f, None, Unmeasured, Rest, false},
      {"a stroke over an image", 0.3f, Image, Unmeasured, Rest, true},
      {"one texel", 0.3f, OneTexel, Unmeasured, NoStroke, false},
      {"a stroke over one texel", 0.3f, OneTexel, Unmeasured, Rest, true},
      {"an image of one value", 0.3f, Image, OneValue, NoStroke, false},
      {"an image that varies", 0.3f, Image, Varying, NoStroke, true},
      {"a stroke of its value over an image of one value", 0.3f, Image, OneValue, 1.f, false},
      {"a stroke of another value over an image of one value", 0.3f, Image, OneValue, Rest, true},
      {"a stroke of its value over one texel", 0.3f, OneTexel, OneValue, 1.f, false},
      {"a stroke of another value over one texel", 0.3f, OneTexel, OneValue, Rest, true},
      {"a stroke of its top value over an image that varies", 0.3f, Image, Varying, 1.f, true},
  };
  std::vector<RenderTarget> coverage;
  coverage.push_back(filled({1, 1, 1, 1}));
  for(const Case& c : cases) {
    ChannelSet set(1, PixelFormat());
    if(c.displacement != None)
      set[0].set(5, filled(white, TextureFormat::RGBA8, c.displacement == OneTexel ? 1 : 4));
    if(c.measured != Unmeasured)
      set[0].setRedRange(5, RedRange{c.measured == OneValue ? 1.f : 0.5f, 1.f});
    Scene3d::Stroke stroke{0, coverage, {}, {}};
    stroke.brush.enables[5] = 1;
    stroke.brush.colors[5]  = {c.stroke, c.stroke, c.stroke, 1};
    Scene3d::TextureSets sets{&set};
    // The stroke in progress, or one before it that no composition shown carries yet.
    for(const bool before : {false, true}) {
      Scene3d scene;
      scene.setTextureSets(&sets);
      const Scene3d::Stroke* laid = c.stroke != NoStroke ? &stroke : nullptr;
      if(before)
        scene.setStrokeBefore(laid);
      else
        scene.setStroke(laid);
      scene.setDisplace(c.scale);
      scene.updateUniforms(1, Scene3d::AllChannels);
      const std::string name = std::string(c.name) + (before ? " (before)" : "");
      EXPECT_EQ(scene.tessellates(1, 0, 0), c.tessellates) << name;
      EXPECT_EQ(&scene.meshPipeline(1, 0, 0, false), c.tessellates ? &res->ue4_dx : &res->ue4_dx_flat) << name;
      EXPECT_EQ(&scene.meshPipeline(1, 0, 0, true), c.tessellates ? &res->one_tex : &res->one_tex_flat) << name;
      EXPECT_FALSE(scene.tessellates(0, 0, 0)) << name << ": the other slot was not updated";
    }
  }

  // Each UV tile answers for itself.
  ChannelSet tiles(2, PixelFormat());
  tiles[1].set(5, filled(white));
  Scene3d::TextureSets list{&tiles};
  Scene3d              scene;
  scene.setTextureSets(&list);
  scene.updateUniforms(0, 2);
  EXPECT_FALSE(scene.tessellates(0, 0, 0));
  EXPECT_TRUE(scene.tessellates(0, 0, 1));
}

// The flat pipelines must show what the tessellated ones show when the displacement is the
// same everywhere (the lit material reads the normals and tangents the tessellation
// interpolates, and a constant moves every vertex as the evaluation stage moves each point),
// and a set displaced by an image must still tessellate.
TEST_F(ViewTest, FlatPipelinesDrawTheTessellatedPictureOfAConstantDisplacement) {
  if(!res->tessellation)
    GTEST_SKIP() << "the device cannot tessellate";
  // Each triangle is split at least nine times a side whatever its size on screen, so the
  // software device's cost follows the triangle count: a coarse sphere shows the same fault.
  const auto            ball = upload(ZorvaTest::sphere(0.8f, 8, 16));
  std::array<Colour, 7> colours;
  colours[0] = std::array<float, 4>{0.9f, 0.6f, 0.2f, 1};
  colours[1] = std::array<float, 4>{0.7f, 0.4f, 0.9f, 1}; // a tilted normal: the tangents count
  colours[2] = std::array<float, 4>{0.3f, 0, 0, 1};
  colours[3] = std::array<float, 4>{0.4f, 0, 0, 1};
  // measured: the image is known to hold that one value.
  const auto withTexel = [&](float grey, uint32_t size, bool measured = false) {
    ChannelSet set = material(colours);
    set[0].set(5, filled({grey, grey, grey, 1}, TextureFormat::RGBA8, size));
    if(measured)
      set[0].setRedRange(5, RedRange{grey, grey});
    return set;
  };
  const ChannelSet none        = material(colours);
  const ChannelSet rest        = withTexel(128.f / 255, 1);
  const ChannelSet raised      = withTexel(0.8f, 1);
  const ChannelSet sunk        = withTexel(0.2f, 1);
  const ChannelSet image       = withTexel(1.f, 4);
  const ChannelSet restImage   = withTexel(128.f / 255, 16, true);
  const ChannelSet raisedImage = withTexel(0.8f, 16, true);

  auto render = [&](const ChannelSet& set, float scale, const RenderPipeline* forced, uint8_t channel,
                    const std::string& name) {
    Scene3d scene;
    frontCamera(scene);
    scene.setRotation(30, 60);
    scene.setMaterial(&set);
    scene.setDisplace(scale);
    scene.updateUniforms(0, channel);
    const RenderPipeline& p = forced ? *forced : scene.meshPipeline(0, 0, 0, channel != Scene3d::AllChannels);
    auto                  t = target();
    drawMesh(t, scene, p, ball, channel);
    keepTarget(t.color, name);
    return pixels(t.color);
  };
  struct Case {
      const char*           name;
      const ChannelSet*     set;
      float                 scale;
      const RenderPipeline* tessellated;
      uint8_t               channel;
  } const cases[] = {
      // The grey fallback lies 1/255 below the middle: the tessellated surface sinks by a
      // twentieth of a pixel here, which only the silhouette may show.
      {"lit_fallback_displacement", &none, 0.3f, &res->ue4_dx, Scene3d::AllChannels},
      {"lit_scale_zero", &image, 0.f, &res->ue4_dx, Scene3d::AllChannels},
      {"albedo_scale_zero", &image, 0.f, &res->one_tex, 0},
      {"lit_texel_rest", &rest, 0.3f, &res->ue4_dx, Scene3d::AllChannels},
      {"lit_texel_raised", &raised, 0.3f, &res->ue4_dx, Scene3d::AllChannels},
      {"lit_texel_sunk", &sunk, 0.3f, &res->ue4_dx, Scene3d::AllChannels},
      {"albedo_texel_raised", &raised, 0.3f, &res->one_tex, 0},
      {"lit_image_of_rest", &restImage, 0.3f, &res->ue4_dx, Scene3d::AllChannels},
      {"lit_image_of_one_value", &raisedImage, 0.3f, &res->ue4_dx, Scene3d::AllChannels},
  };
  for(const Case& c : cases) {
    const auto flat        = render(*c.set, c.scale, nullptr, c.channel, std::string(c.name) + "_flat");
    const auto tessellated = render(*c.set, c.scale, c.tessellated, c.channel, std::string(c.name) + "_tessellated");
    // The sphere covers about 750 pixels (460 sunk), about 100 of them on its silhouette, where
    // the rasterisation of the tessellated pieces may differ.
    EXPECT_GT(covered(flat), 400u) << c.name;
    EXPECT_LE(ZorvaTest::differingPixels(flat, tessellated), 25u) << c.name;
  }

  // The constants do move the surface, and the image still does through tessellation.
  const auto still = render(none, 0.3f, nullptr, Scene3d::AllChannels, "lit_undisplaced");
  EXPECT_GT(covered(render(raised, 0.3f, nullptr, Scene3d::AllChannels, "lit_raised")), covered(still) + 300);
  EXPECT_GT(covered(render(raisedImage, 0.3f, nullptr, Scene3d::AllChannels, "lit_raised_image")),
            covered(still) + 300);
  EXPECT_LT(covered(render(sunk, 0.3f, nullptr, Scene3d::AllChannels, "lit_sunk")) + 300, covered(still));
  const auto moved = render(image, 0.3f, nullptr, Scene3d::AllChannels, "lit_displaced");
  EXPECT_GT(covered(moved), covered(still) + 300) << "the displaced set must still tessellate";
}

// The tessellation control stage drops patches that no displacement can bring into view. A
// displacement channel in a float format cannot be bounded, so nothing is dropped with it: the
// same surface displaced by the same value through an 8-bit channel and through a float one must
// give the same pixels, with parts of the mesh beside the view, behind the camera, or outside
// the view until the displacement moves them in.
TEST_F(ViewTest, PatchesOutOfReachOfTheViewAreDroppedWithoutChangingAPixel) {
  if(!res->tessellation)
    GTEST_SKIP() << "the device cannot tessellate";
  struct Case {
      const char*          name;
      float                texel;
      float                scale;
      float                zoom;
      float                radius;
      float                shift; // along x, the sphere's centre from the origin
      std::array<float, 2> rotation;
      bool                 offViewUndisplaced; // the undisplaced sphere lies wholly outside the view
      int                  rings;              // the sphere's: a patch zoomed in or beside the camera
                                               // is split 64 times a side, so each costs much
  } const cases[] = {
      // Zoomed in: most of the sphere lies beside the view.
      {"zoomed_in", 1, 0.1f, 2.5f, 0.8f, 0.6f, {30, 60}, false, 12},
      // The camera inside the sphere: half of it lies behind the camera. Patches no finer than
      // these show a wrong culling margin; a coarser sphere hides it.
      {"camera_inside", 0, 0.1f, 6.f, 0.8f, 0, {0, 0}, false, 24},
      // The sphere just beside the view; the displacement pushes it in, outwards...
      {"pushed_into_view", 1, 0.4f, 1.f, 0.3f, 2.1f, {0, 0}, true, 12},
      // ...or, with a negative scale, a black texel pulls it in.
      {"pulled_into_view", 0, -0.4f, 1.f, 0.3f, -2.1f, {0, 0}, true, 12},
  };
  for(const Case& c : cases) {
    ZorvaTest::MeshPart part = ZorvaTest::sphere(c.radius, c.rings, 2 * c.rings);
    for(auto& v : part.vertices)
      v.position[0] += c.shift;
    const auto ball   = upload(part);
    auto       render = [&](TextureFormat channelFormat, float scale, const std::string& name) {
      std::array<Colour, 7> colours;
      colours[5]     = std::array<float, 4>{c.texel, c.texel, c.texel, 1};
      ChannelSet set = material(colours, channelFormat);
      Scene3d    scene;
      frontCamera(scene);
      scene.setZoom(c.zoom);
      scene.setRotation(c.rotation[0], c.rotation[1]);
      scene.setMaterial(&set);
      scene.setDisplace(scale);
      auto t = target();
      drawMesh(t, scene, res->ue4_dx, ball);
      keepTarget(t.color, name);
      return pixels(t.color);
    };
    const std::string name   = std::string("cull_") + c.name;
    const auto        kept   = render(TextureFormat::RGBA32F, c.scale, name + "_every_patch");
    const auto        culled = render(TextureFormat::RGBA8, c.scale, name);
    ASSERT_EQ(kept.size(), culled.size());
    size_t differ = 0;
    for(size_t i = 0; i < kept.size(); ++i)
      if(kept[i] != culled[i])
        ++differ;
    EXPECT_EQ(differ, 0u) << c.name << ": dropping patches changed pixels";
    EXPECT_GT(covered(culled), 50u) << c.name;
    if(c.offViewUndisplaced) {
      EXPECT_EQ(covered(render(TextureFormat::RGBA8, 0, name + "_undisplaced")), 0u) << c.name;
    }
  }
}

// What the control stage may assume of the displacement: an 8- or 16-bit channel holds 0 to 1,
// so d = (texel - 128/255) * 2 stays within 2 * 128/255; a float channel (of any bound set or
// override) holds anything, and nothing may be dropped.
TEST_F(ViewTest, SceneBlockBoundsTheDisplacementByTheChannelFormats) {
  const float normalised = 2 * 128 / 255.f;
  struct Case {
      const char*   name;
      TextureFormat first, second; // the displacement channels of two texture sets
      float         range;
      float         strokeRed; // of a brush colour of 3 over the first set
  } const cases[] = {
      {"8-bit", TextureFormat::RGBA8, TextureFormat::R8, normalised, 1},
      {"16-bit", TextureFormat::R16, TextureFormat::RGBA16, normalised, 1},
      {"one float set", TextureFormat::RGBA8, TextureFormat::RGBA16F, -1, 1},
      {"32-bit float", TextureFormat::R32F, TextureFormat::R8, -1, 3},
  };
  // A stroke painting the displacement in a colour beyond 0 to 1 is laid over the first set:
  // over a normalised format the colour is held to what the format stores, so the bound holds.
  std::vector<RenderTarget> coverage;
  coverage.push_back(filled({1, 1, 1, 1}));
  Scene3d::Stroke stroke{0, coverage, {}, {}};
  stroke.brush.enables[5] = 1;
  stroke.brush.colors[5]  = {3, 3, 3, 1};
  for(const Case& c : cases) {
    ChannelSet a(1, PixelFormat()), b(1, PixelFormat());
    a[0].set(5, filled({1, 1, 1, 1}, c.first));
    b[0].set(5, filled({1, 1, 1, 1}, c.second));
    Scene3d::TextureSets sets{&a, &b};
    Scene3d              scene;
    scene.setTextureSets(&sets);
    EXPECT_FLOAT_EQ(scene.sceneBlock().displaceRange, c.range) << c.name;
    scene.setStroke(&stroke);
    const Scene3d::UboScene block = scene.sceneBlock();
    EXPECT_FLOAT_EQ(block.displaceRange, c.range) << c.name << " under a stroke";
    EXPECT_EQ(block.strokeBindings, 1u << 5) << c.name;
    EXPECT_FLOAT_EQ(block.strokeColor[5][0], c.strokeRed) << c.name;
  }
  Scene3d scene;
  EXPECT_FLOAT_EQ(scene.sceneBlock().displaceRange, normalised) << "the grey fallback";
  scene.setDisplace(INFINITY);
  EXPECT_LT(scene.sceneBlock().displaceRange, 0) << "a scale that is not finite bounds nothing";
}

TEST_F(ViewTest, SymmetryHintDrawsABandOnlyForTheAxesSet) {
  const auto  quad = upload(ZorvaTest::square(1.f, 8));
  const float t    = 0.4f;
  for(uint32_t bit : {1u, 0u}) {
    std::array<Colour, 7> colours;
    ChannelSet            set = material(colours);
    Scene3d               scene;
    frontCamera(scene);
    scene.setMaterial(&set);
    Symmetry s;
    s.axes = bit;
    scene.setSymmetry(s, t);
    auto target = this->target();
    drawMesh(target, scene, res->one_tex, quad, 0);
    const auto      p     = keepTarget(target.color, "symmetry_bit_" + std::to_string(bit));
    const Matrix4x4 vp    = scene.viewProjection();
    const float     inner = (vp.project(0.4f * t, 0, 0)[0] + 1) * 32;
    const float     outer = (vp.project(1.1f * t, 0, 0)[0] + 1) * 32;
    for(int x = 2; x < 62; ++x) {
      const float dx  = std::fabs(float(x) + 0.5f - 32);
      const auto  col = px(p, x, 32);
      if(bit == 1 && dx < inner - 32) {
        EXPECT_EQ(col, (ZorvaTest::Rgba{255, 0, 0, 255})) << "column " << x;
      } else if(bit == 0 || (dx > outer - 32 && col[0] != 0)) {
        if(col == ZorvaTest::Rgba{0, 0, 0, 255})
          continue; // off the square
        EXPECT_EQ(col, (ZorvaTest::Rgba{255, 255, 255, 255})) << "column " << x << " bit " << bit;
      }
    }
  }
}

// A metal's colour comes from the environment's reflection alone: the irradiance (the diffuse
// light) does not change it, while it does change a dielectric's.
TEST_F(ViewTest, MetalAtRoughnessZeroHasNoDiffuseTerm) {
  const auto ball    = upload(ZorvaTest::sphere(0.9f));
  auto       makeEnv = [&](float irradiance) {
    Environment                       e;
    std::vector<std::array<float, 4>> sky(16 * 8, {0.6f, 0.7f, 0.9f, 1});
    e.source     = dev().texture(TextureFormat::RGBA32F, 16, 8, sky.data(), true);
    e.irradiance = dev().attachment(TextureFormat::RGBA32F, 16, 8);
    run([&](Encoder<CommandBuffer>& enc) {
      enc.setFramebuffer({ColorTarget(e.irradiance, ClearColor{irradiance, irradiance, irradiance, 1})});
      enc.setFramebuffer({});
    });
    e.lightDirection = {0, 0, 1};
    return e;
  };
  Environment dark = makeEnv(0), bright = makeEnv(2);
  auto        render = [&](float metal, const Environment& env, const std::string& name) {
    std::array<Colour, 7> colours;
    colours[0]     = std::array<float, 4>{0.9f, 0.6f, 0.3f, 1};
    colours[2]     = std::array<float, 4>{metal, metal, metal, 1};
    colours[3]     = std::array<float, 4>{0, 0, 0, 1};
    ChannelSet set = material(colours);
    Scene3d    scene;
    frontCamera(scene);
    scene.setMaterial(&set);
    scene.setEnvironment(&env);
    auto t = target(TextureFormat::RGBA32F);
    drawMesh(t, scene, res->ue4_dx, ball);
    keepTarget(t.color, name);
    return pixels(t.color);
  };
  const auto   metalDark   = render(1, dark, "metal_dark_irradiance");
  const auto   metalBright = render(1, bright, "metal_bright_irradiance");
  const auto   plainDark   = render(0, dark, "dielectric_dark_irradiance");
  const auto   plainBright = render(0, bright, "dielectric_bright_irradiance");
  const size_t centre      = 32 * Size + 32;
  for(int c = 0; c < 3; ++c) {
    EXPECT_NEAR(metalDark[centre][c], metalBright[centre][c], 1e-5) << c;
    EXPECT_GT(plainBright[centre][c], plainDark[centre][c] + 0.05f) << c;
    EXPECT_TRUE(std::isfinite(metalDark[centre][c]));
  }
  // Tinted by the albedo: the red reflection is stronger than the blue one.
  EXPECT_GT(metalDark[centre][0], metalDark[centre][2]);
}

TEST_F(ViewTest, BrushRingLiesBetweenRadii095And1) {
  struct Push {
      float viewProj[16];
      float angle;
  } push = {};
  const Matrix4x4 id;
  std::memcpy(push.viewProj, id.data(), 64);
  push.angle = 0.3f;
  auto t     = target();
  drawInto(t, [&](Encoder<CommandBuffer>& enc) {
    enc.setUniforms(res->brush_priview, &push, sizeof(push));
    enc.draw(res->skyQuad);
  });
  const auto p    = keepTarget(t.color, "brush_priview");
  int        ring = 0;
  for(int y = 0; y < int(Size); ++y)
    for(int x = 0; x < int(Size); ++x) {
      const auto  s = ndc(x, y);
      const float r = std::hypot(s[0], s[1]);
      if(px(p, x, y)[0] == 255) {
        ++ring;
        EXPECT_GE(r, 0.95f - 1.f / 32) << x << ", " << y;
        EXPECT_LE(r, 1.f + 1.f / 32) << x << ", " << y;
      } else {
        EXPECT_TRUE(r < 0.95f + 1e-3f || r > 1.f - 1e-3f) << "a ring pixel is missing at " << x << ", " << y;
      }
    }
  EXPECT_GT(ring, 150);
}

TEST_F(ViewTest, SnapAlphaIsTheGridAtUvPlusTheGridAtAFifth) {
  // 4 x 4 texels of distinct alpha, nearest texel, repeated.
  std::vector<std::array<uint8_t, 4>> grid(16);
  for(int i = 0; i < 16; ++i)
    grid[size_t(i)] = {255, 255, 255, uint8_t(20 + 14 * i)};
  Texture2d tex     = dev().texture(TextureFormat::RGBA8, 4, 4, grid.data());
  auto      alphaAt = [&](float u, float v) {
    const int x = ((int(std::floor(u * 4)) % 4) + 4) % 4;
    const int y = ((int(std::floor(v * 4)) % 4) + 4) % 4;
    return float(grid[size_t(y * 4 + x)][3]) / 255.f;
  };

  Scene3d scene;
  scene.setPerspective(Size, Size);
  scene.setRotation(15, 120);
  scene.setZoom(0.5f);
  const Matrix4x4 vp  = scene.viewProjection();
  const Matrix4x4 inv = vp.inverted();
  auto            ubo = dev().ubo(vp);
  auto            set = dev().descriptors(res->snap);
  set.set(0, ubo);
  set.set(1, tex, Sampler::nearest());
  auto t = target(TextureFormat::RGBA32F);
  drawInto(t,
           [&](Encoder<CommandBuffer>& enc) {
             enc.setUniforms(res->snap, set);
             enc.draw(res->skyQuad);
           },
           {0, 0, 0, 0});
  keepTarget(t.color, "snap");
  const auto px = pixels(t.color);

  int checked = 0;
  for(int y = 0; y < int(Size); ++y)
    for(int x = 0; x < int(Size); ++x) {
      const float got = px[size_t(y) * Size + size_t(x)][0];
      if(got == 0)
        continue;
      // Where the pixel's ray meets the plane z = 0.
      const auto  s = ndc(x, y);
      const auto  a = inv.project(s[0], s[1], 0);
      const auto  b = inv.project(s[0], s[1], 1);
      const float k = a[2] / (a[2] - b[2]);
      const float u = a[0] + (b[0] - a[0]) * k;
      const float v = a[1] + (b[1] - a[1]) * k;
      if(edgeDistance(u, 4) < 0.05f || edgeDistance(v, 4) < 0.05f || edgeDistance(u / 5, 4) < 0.05f ||
         edgeDistance(v / 5, 4) < 0.05f)
        continue;
      EXPECT_NEAR(got, alphaAt(u, v) + alphaAt(u / 5, v / 5), 2e-3) << "pixel " << x << ", " << y;
      ++checked;
    }
  EXPECT_GT(checked, 500);
}

TEST_F(ViewTest, RtViewWritesHitPositionsAndOpaqueBlackWhereTheRayMisses) {
  Mesh mesh = ZorvaTest::makeMesh(dev(), {ZorvaTest::sphere(1.f, 24, 48)});
  mesh.ensureAccelerationStructure(dev());
  Scene3d scene;
  frontCamera(scene);
  scene.setZoom(1.2f);
  struct Push {
      float mvpInv[16];
      float tEnd;
  } push              = {};
  const Matrix4x4 inv = scene.viewProjection().inverted();
  std::memcpy(push.mvpInv, inv.data(), 64);
  push.tEnd = 100;
  auto set  = dev().descriptors(res->rt_view);
  set.set(0, mesh.bvhTriangleBuffer);
  set.set(1, mesh.bvhNodes);
  auto t = target(TextureFormat::RGBA32F);
  drawInto(t,
           [&](Encoder<CommandBuffer>& enc) {
             enc.setUniforms(res->rt_view, set, &push, sizeof(push));
             enc.draw(res->skyQuad);
           },
           {0.5f, 0.5f, 0.5f, 0.5f});
  keepTarget(t.color, "rt_view");
  const auto px = pixels(t.color);

  int hits = 0, misses = 0;
  for(int y = 0; y < int(Size); ++y)
    for(int x = 0; x < int(Size); ++x) {
      // The ray against the exact unit sphere (the mesh lies within it, 1 % inside at most).
      const auto  s    = ndc(x, y);
      const auto  o    = inv.project(s[0], s[1], 0);
      const auto  f    = inv.project(s[0], s[1], 1);
      float       d[3] = {f[0] - o[0], f[1] - o[1], f[2] - o[2]};
      const float len  = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for(auto& c : d)
        c /= len;
      const float bq   = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
      const float cq   = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - 1;
      const float disc = bq * bq - cq;
      const auto& p    = px[size_t(y) * Size + size_t(x)];
      if(disc > 0.05f) {
        const float tHit = -bq - std::sqrt(disc);
        for(int c = 0; c < 3; ++c)
          EXPECT_NEAR(p[c], o[c] + d[c] * tHit, 0.03f) << x << ", " << y;
        EXPECT_EQ(p[3], 1.f);
        ++hits;
      } else if(disc < -0.05f) {
        EXPECT_EQ(p, (std::array<float, 4>{0, 0, 0, 1})) << x << ", " << y;
        ++misses;
      }
    }
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

TEST_F(ViewTest, SceneBlockLayoutAndCameraPosition) {
  Scene3d scene;
  scene.setPerspective(Size, Size);
  for(float zoom : {1.f, 1.4f}) {
    scene.setZoom(zoom);
    const auto b = scene.sceneBlock();
    EXPECT_NEAR(b.camPos[0], 0, 1e-5);
    EXPECT_NEAR(b.camPos[1], 0, 1e-5);
    EXPECT_NEAR(b.camPos[2], -4 / zoom, 1e-5) << zoom;
    EXPECT_FLOAT_EQ(b.displace, 0.1f);
    EXPECT_EQ(b.maxLod, float(mipLevelCount(res->environment().source.h())));
    EXPECT_EQ(b.lightDir[2], res->environment().lightDirection[2]);
  }
}

TEST_F(ViewTest, TextureSetsLocateTheirDescriptorSetsByTheTileCounts) {
  auto sets = [&](std::vector<size_t> groups) {
    std::vector<std::unique_ptr<ChannelSet>> out;
    for(size_t g : groups) {
      out.push_back(std::make_unique<ChannelSet>(g, PixelFormat()));
      for(size_t i = 0; i < g; ++i)
        (*out.back())[i].set(0, filled({float(i) / 4, 0.5f, 0, 1}));
    }
    return out;
  };
  Scene3d scene;
  frontCamera(scene);

  auto                 one = sets({3});
  Scene3d::TextureSets oneList{one[0].get()};
  scene.setTextureSets(&oneList);
  EXPECT_TRUE(scene.tileCounts().empty());
  EXPECT_EQ(scene.descriptorIndex(0, 2), 2u);

  auto                 two = sets({2, 3});
  Scene3d::TextureSets twoList{two[0].get(), two[1].get()};
  scene.setTextureSets(&twoList);
  EXPECT_EQ(scene.tileCounts(), (std::vector<uint64_t>{2}));
  EXPECT_EQ(scene.descriptorIndex(1, 1), 3u);

  // Each chunk binds its own group: set 1, tile 1 draws that group's albedo.
  const auto quad = upload(ZorvaTest::square(0.5f));
  scene.updateUniforms(0, 0);
  auto t = target();
  drawInto(t, [&](Encoder<CommandBuffer>& enc) {
    scene.bindChunk(enc, 0, 1, 1, res->one_tex);
    enc.draw(quad.vbo, quad.ibo);
  });
  EXPECT_NEAR(px(keepTarget(t.color, "texture_set_1_tile_1"), 32, 32)[0], 64, 1);

  // Sets without any group still bind a filled first set: the fallbacks.
  ChannelSet           empty(0, PixelFormat());
  Scene3d::TextureSets emptyList{&empty, &empty};
  scene.setTextureSets(&emptyList);
  scene.updateUniforms(1, Scene3d::AllChannels);
  drawInto(t, [&](Encoder<CommandBuffer>& enc) {
    scene.bindChunk(enc, 1, 0, 0, res->one_tex);
    enc.draw(quad.vbo, quad.ibo);
  });
  EXPECT_EQ(px(keepTarget(t.color, "texture_sets_without_groups"), 32, 32), (ZorvaTest::Rgba{255, 255, 255, 255}));
}

TEST_F(ViewTest, SceneBlockNeedsAUniformBufferOf432Bytes) {
  limitUniformBuffers(dev(), 431);
  Scene3d scene;
  ZorvaTest::expectGraphicsError([&] { scene.updateUniforms(0, Scene3d::AllChannels); }, GraphicsErrc::TooLargeUbo);
}
