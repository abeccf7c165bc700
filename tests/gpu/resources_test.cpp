/*
 * Builds Resources objects on the fixture's device and checks what the constructor makes at once,
 * what waits for first use, and what remains after a failure. Each test fills a Setup and
 * constructs a local Resources, which Resources::instance() then returns until that object is
 * destroyed. The tests therefore let one object go before they build the next. Results are judged
 * by reading texels back, either straight from a texture or after drawing a quad whose texture
 * coordinates are written out as colours.
 */
#include "gpu/resources.h"

#include "data/hdri/defaultsky.h"
#include "gpu/pipelinelibrary.h"
#include "gpu/rendertargetpool.h"
#include "platform/gfx/texelconversion.h"
#include "tests/app/tempdir.h"
#include "tests/gpu/hdrfile.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace Tempest;

namespace {

const std::string DefaultEnvironment = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
const std::string DataDir            = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;

// The pool is made before the test body and dropped after it, so every Resources that a test keeps
// as a local lives wholly within the pool's lifetime.
class ResourcesTest : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      // A skip in the base SetUp does not end this override, so it has to return by itself before
      // it makes anything. TearDown still runs fine then, because resetting a null pool does
      // nothing.
      if(IsSkipped())
        return;
      pool = std::make_unique<RenderTargetPool>();
      // A small sky keeps the irradiance cheap where the test is not about the default one.
      smallSky = (dir / "small.hdr").string();
      ZorvaTest::writeHdr(smallSky, 8, 4, std::vector<float>(8 * 4 * 3, 0.25f));
    }
    void TearDown() override {
      // Reverse order of SetUp: the pool goes while the base fixture is still up.
      pool.reset();
      GpuTest::TearDown();
    }

    // Returns a fresh Setup by value, so a test can add a callback or change one field without
    // touching the next test's.
    Resources::Setup small() const {
      Resources::Setup s;
      s.dataDir         = DataDir;
      s.environmentPath = smallSky;
      return s;
    }

    // Texels as four floats each, whatever the texture's format.
    std::vector<float> rgba32f(const Texture2d& t) {
      const auto         raw = dev().readTexels(t);
      std::vector<float> out(size_t(t.w()) * t.h() * 4);
      // Only w() * h() texels are converted, so the result is a single level, row by row: pixel
      // (x, y) starts at index (y * w + x) * 4.
      convertTexels(t.format(), raw.data(), TextureFormat::RGBA32F, out.data(), size_t(t.w()) * t.h());
      return out;
    }

    // Draws `quad` with the program that writes the texture coordinate over a target cleared to
    // zero, and reads the result back.
    std::vector<float> drawUv(const Resources& res, const VertexBuffer<Resources::Vertex>& quad, uint32_t w,
                              uint32_t h) {
      // The float format keeps coordinates such as 0.0625 unrounded. The clear leaves alpha at 0,
      // so an alpha of 1 in the result proves that the quad covered that pixel.
      Attachment target = dev().attachment(TextureFormat::RGBA32F, w, h);
      run([&](Encoder<CommandBuffer>& enc) {
        enc.setFramebuffer({{target, ClearColor{0, 0, 0, 0}}});
        enc.setUniforms(res.pipelines.uv_pipe);
        enc.draw(quad);
      });
      return rgba32f(target.texture());
    }

    TempDir                           dir;
    std::string                       smallSky;
    std::unique_ptr<RenderTargetPool> pool;
};

}

TEST_F(ResourcesTest, InstanceIsRegisteredAfterThePipelinesAndClearedOnDestruction) {
  std::vector<Resources::Step> steps;
  std::vector<Resources*>      seen;
  Resources::Setup             setup = small();
  // Each call records the step together with the instance visible at that moment, which is how the
  // test sees when registration happens. The callback runs again after the constructor has
  // returned, so steps and seen are declared before res and outlive it.
  setup.stepDone                     = [&](Resources::Step s) {
    steps.push_back(s);
    seen.push_back(Resources::instance());
    if(s == Resources::Step::PipelinesBuilt) {
      EXPECT_NE(PipelineLibrary::instance(), nullptr);
    }
  };
  EXPECT_EQ(Resources::instance(), nullptr);
  {
    Resources res(dev(), setup);
    EXPECT_EQ(Resources::instance(), &res);
    const std::vector<Resources::Step> built = {Resources::Step::PipelinesBuilt, Resources::Step::Registered,
                                                Resources::Step::InterfaceLoaded, Resources::Step::SkyQuadBuilt,
                                                Resources::Step::ViewPipelinesBuilt};
    EXPECT_EQ(steps, built) << "the environment and the BRDF table wait for their first use";
    res.brdfLut();
    res.environment();
    // The repeated call must not report a second load: the list ends as the five construction
    // steps plus one for the table and one for the environment.
    res.environment();
    std::vector<Resources::Step> order = built;
    order.push_back(Resources::Step::BrdfLutDrawn);
    order.push_back(Resources::Step::EnvironmentLoaded);
    EXPECT_EQ(steps, order) << "each made once";
    ASSERT_EQ(seen.size(), order.size());
    EXPECT_EQ(seen[0], nullptr) << "registered while the pipeline library was built";
    // Starts at 1 because the Registered step is already reported with the instance in place.
    for(size_t i = 1; i < seen.size(); ++i)
      EXPECT_EQ(seen[i], &res) << "step " << i;
    EXPECT_EQ(&res.quadBuffer(), &res.quad);
  }
  EXPECT_EQ(Resources::instance(), nullptr);
}

TEST_F(ResourcesTest, FallbacksAndQuads) {
  const Resources res(dev(), small());
  struct Case {
      const char*            what;
      const Texture2d&       texture;
      std::array<uint8_t, 4> rgba;
  };
  // The bytes are compared exactly. Grey is 127, slightly under half (127 / 255 = 0.498), and both
  // black and normal carry an alpha of 0.
  const Case cases[] = {
      {"white", res.fallbackWhite, {255, 255, 255, 255}},
      {"grey", res.fallbackGrey, {127, 127, 127, 255}},
      {"black", res.fallbackBlack, {0, 0, 0, 0}},
      {"normal", res.fallbackNormal, {127, 127, 255, 0}},
  };
  for(const auto& c : cases) {
    EXPECT_EQ(c.texture.format(), TextureFormat::RGBA8) << c.what;
    EXPECT_EQ(c.texture.w(), 1u) << c.what;
    const auto texels = dev().readTexels(c.texture);
    // Four bytes are one RGBA8 texel, so together with the width of 1 this also fixes the height
    // at 1.
    ASSERT_EQ(texels.size(), 4u) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(c.rgba.begin(), c.rgba.end()), texels) << c.what;
  }

  // The quad covers the target, with uv (0, 0) at clip (-1, -1) (the first row) and (1, 1) at
  // (1, 1): every pixel reads its own centre.
  constexpr uint32_t W = 8, H = 4;
  // Two triangles without shared vertices, as the draw uses no index buffer.
  EXPECT_EQ(res.quad.size(), 6u);
  const auto uv = drawUv(res, res.quad, W, H);
  for(uint32_t y = 0; y < H; ++y)
    for(uint32_t x = 0; x < W; ++x) {
      const float* px = &uv[(y * W + x) * 4];
      // Pixel (3, 1) of the 8 x 4 target, for example, must read u = 3.5 / 8 = 0.4375 and v = 1.5
      // / 4 = 0.375. A flipped v would give 0.625 there.
      EXPECT_NEAR(px[0], (float(x) + 0.5f) / W, 1e-5f) << x << "," << y;
      EXPECT_NEAR(px[1], (float(y) + 0.5f) / H, 1e-5f) << x << "," << y;
      EXPECT_EQ(px[3], 1.f) << "not covered: " << x << "," << y;
    }

  // The sky quad covers the same pixels with uv zero everywhere.
  EXPECT_EQ(res.skyQuad.size(), 6u);
  const auto sky = drawUv(res, res.skyQuad, W, H);
  for(uint32_t i = 0; i < W * H; ++i) {
    EXPECT_EQ(sky[i * 4 + 0], 0.f) << i;
    EXPECT_EQ(sky[i * 4 + 1], 0.f) << i;
    // With uv zero the colour of a covered pixel equals the clear colour, so alpha alone shows
    // that the quad was drawn.
    EXPECT_EQ(sky[i * 4 + 3], 1.f) << "not covered: " << i;
  }
}

TEST_F(ResourcesTest, BrdfTableFormatFollowsTheDevice) {
  for(const bool threeComponents : {true, false}) {
    SCOPED_TRACE(threeComponents ? "three-component float rendered" : "no three-component float");
    Resources::Setup setup = small();
    // Starts from the device's own properties and changes just the RGB32F attachment bit, so both
    // format choices are taken whatever the device reports.
    setup.capabilities     = dev().properties();
    if(threeComponents)
      setup.capabilities->attachFormats |= AbstractGraphicsApi::Props::bit(TextureFormat::RGB32F);
    else
      setup.capabilities->attachFormats &= ~AbstractGraphicsApi::Props::bit(TextureFormat::RGB32F);

    const Resources res(dev(), setup);
    EXPECT_EQ(res.brdfLut().format(), threeComponents ? TextureFormat::RGB32F : TextureFormat::RGBA32F);
    ASSERT_EQ(res.brdfLut().w(), 256u);
    ASSERT_EQ(res.brdfLut().h(), 256u);
    EXPECT_EQ(res.brdfLut().mipCount(), 1u);

    // u is the view-angle cosine and v the roughness: a smooth surface seen head-on reflects
    // everything, (1, 0).
    const auto   lut          = rgba32f(res.brdfLut().texture());
    // Last texel of the first row, whose centre is u = 255.5 / 256 = 0.998 and v = 0.5 / 256 =
    // 0.002. It is near the ideal corner but not on it, hence the tolerance of 0.02.
    const float* smoothHeadOn = &lut[255 * 4];
    EXPECT_NEAR(smoothHeadOn[0], 1.f, 0.02f);
    EXPECT_NEAR(smoothHeadOn[1], 0.f, 0.02f);
    // Rough surfaces reflect less.
    const float* roughHeadOn = &lut[(255 * 256 + 255) * 4];
    // The sum of the two terms is what a surface with a base reflectance of 1 gives back, so it is
    // the sums that are compared and not the single channels.
    EXPECT_LT(roughHeadOn[0] + roughHeadOn[1], smoothHeadOn[0] + smoothHeadOn[1]);
  }
}

TEST_F(ResourcesTest, DefaultEnvironmentIsLitByItsSun) {
  Resources::Setup setup;
  setup.dataDir         = DataDir;
  setup.environmentPath = DefaultEnvironment;
  const Resources    res(dev(), setup);
  const Environment& env = res.environment();
  EXPECT_EQ(env.source.w(), DefaultSky::Width);
  EXPECT_EQ(env.source.h(), DefaultSky::Height);
  EXPECT_GT(env.source.mipCount(), 1u);
  EXPECT_EQ(env.irradiance.w(), DefaultSky::Width);

  const auto   sun      = DefaultSky::sunDirection();
  const auto&  l        = env.lightDirection;
  // The light direction points from the sun to the scene, opposite to sunDirection(), so the dot
  // product is negated to come out near +1.
  const double cosAngle = -(l[0] * sun[0] + l[1] * sun[1] + l[2] * sun[2]);
  EXPECT_NEAR(std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]), 1.0, 1e-5);
  // The cosine falls as the angle grows, so staying within 1 degree means staying above cos(1
  // degree) = 0.99985. The message clamps to 1 because rounding could otherwise push acos out of
  // its domain.
  EXPECT_GT(cosAngle, std::cos(1.0 * M_PI / 180))
      << "more than 1 degree from the negated sun: " << std::acos(std::min(cosAngle, 1.0)) * 180 / M_PI;

  // Looked at: the sky and its irradiance, tone-mapped.
  auto toPng = [&](const Texture2d& t, const char* name) {
    // x / (1 + x) brings any non-negative radiance below 1, so the gamma-encoded value fits a
    // byte: 1 becomes 0.5, then 0.73, then 186. Alpha is forced to 255 to keep the picture opaque.
    const auto px = rgba32f(t);
    Pixmap     out(t.w(), t.h(), Pixmap::Format::RGBA);
    auto*      dst = static_cast<uint8_t*>(out.data());
    for(size_t i = 0; i < px.size(); ++i)
      dst[i] = (i % 4 == 3) ? 255 : uint8_t(std::lround(255 * std::pow(px[i] / (1 + px[i]), 1 / 2.2)));
    out.save(std::string(ZORVA_BIN_DIR) + "/../" + name);
  };
  // The pictures are for looking at by eye; no expectation depends on them.
  toPng(env.source, "default-environment.png");
  toPng(env.irradiance.texture(), "default-environment-irradiance.png");
}

TEST_F(ResourcesTest, MissingEnvironmentNamesTheFileAndLeavesNoInstance) {
  Resources::Setup setup;
  setup.dataDir         = DataDir;
  setup.environmentPath = (dir / "nowhere.hdr").string();
  try {
    // The constructor itself has to throw, so a missing file is noticed without environment() ever
    // being called.
    Resources res(dev(), setup);
    ADD_FAILURE() << "no error";
  } catch(const Resources::DataFileError& e) {
    EXPECT_EQ(e.path(), setup.environmentPath);
    EXPECT_NE(std::string(e.what()).find("nowhere.hdr"), std::string::npos) << e.what();
  }
  // A constructor that throws runs no destructor for its object, so these two checks show that the
  // registration and the pooled targets were still given up.
  EXPECT_EQ(Resources::instance(), nullptr);
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);

  // The next one is built as usual.
  const Resources again(dev(), small());
  EXPECT_EQ(Resources::instance(), &again);
}

TEST_F(ResourcesTest, EnvironmentFilesThatAreNoPicturesFailAtOnceAndBrokenOnesGiveAGreySky) {
  Resources::Setup setup = small();
  setup.environmentPath  = (dir / "text.hdr").string();
  {
    std::FILE* f = std::fopen(setup.environmentPath.c_str(), "wb");
    std::fputs("plain text", f);
    std::fclose(f);
  }
  // The signature is checked during construction, so text under an .hdr name is refused as early
  // as a missing file.
  EXPECT_THROW(Resources(dev(), setup), Resources::DataFileError);
  EXPECT_EQ(Resources::instance(), nullptr);

  // A Radiance signature with nothing decodable after it is only found out on first use.
  setup.environmentPath = (dir / "cut.hdr").string();
  {
    std::FILE* f = std::fopen(setup.environmentPath.c_str(), "wb");
    std::fputs("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", f);
    std::fclose(f);
  }
  const Resources    res(dev(), setup);
  // The decoding fails here, but the call returns a usable environment of 1 x 1 textures instead
  // of throwing.
  const Environment& env = res.environment();
  EXPECT_EQ(env.source.w(), 1u);
  EXPECT_EQ(env.irradiance.w(), 1u);
}

// A device without tessellation still gets all six mesh pipelines, from the ".no_tess" programs.
TEST_F(ResourcesTest, ViewPipelinesAreBuiltWithAndWithoutTessellation) {
  for(bool forbid : {false, true}) {
    Resources::Setup setup = small();
    setup.noTessellation   = forbid;
    // Local to the loop body, so the first object is gone before the second pass registers its
    // own.
    Resources res(dev(), setup);
    // On a device without tessellation both passes expect false, and the pipelines must exist all
    // the same.
    EXPECT_EQ(res.tessellation, dev().properties().tessellationShader && !forbid);
    for(const RenderPipeline* p : {&res.one_tex, &res.ue4_dx, &res.one_tex_flat, &res.ue4_dx_flat, &res.uv_view,
                                   &res.one_tex_uv, &res.snap, &res.sky, &res.brush_priview, &res.rt_view})
      EXPECT_FALSE(p->isEmpty()) << "without tessellation: " << forbid;
    // Only the 3D pipelines that may displace tessellate.
    EXPECT_EQ(res.tessellates(res.ue4_dx), res.tessellation);
    EXPECT_EQ(res.tessellates(res.one_tex), res.tessellation);
    for(const RenderPipeline* p : {&res.ue4_dx_flat, &res.one_tex_flat, &res.uv_view, &res.one_tex_uv})
      EXPECT_FALSE(res.tessellates(*p));
  }
}
