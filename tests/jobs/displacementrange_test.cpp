// A composition measures the red of its displacement image: after a stroke that leaves the set's
// displacement at one value (the default brush painting the rest level, or a brush covering the
// set with another value) the views draw it without tessellating and show the tessellated
// picture; a stroke that paints a displacement that varies still tessellates.

#include "app/foundation/itemstorage.h"
#include "gpu/previewset.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "paint/brushexec.h"
#include "paint/brushsettings.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "paint/scene3d.h"
#include "platform/gfx/texelconversion.h"
#include "platform/image/pixmap.h"
#include "tests/app/tempdir.h"
#include "tests/gpu/flatskyresources.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "tests/ui/widgets/pixelcount.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SetSize  = 64;
constexpr uint32_t ViewSize = 64;
constexpr float    Rest     = 128 / 255.f;

class ComposedDisplacement : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      res  = ZorvaTest::makeFlatSkyResources(dev(), dir.path());
      pool = std::make_unique<RenderTargetPool>();
      createSolidColors(dev(), res->attachmentFormats);
      exec  = std::make_unique<GpuExec>(*res);
      brush = std::make_unique<BrushExec>(*res);
      item  = std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, dir / "ball.dmat");
    }
    void TearDown() override {
      brush.reset();
      exec.reset();
      destroySolidColors();
      pool.reset();
      res.reset();
      GpuTest::TearDown();
    }

    // A ball whose one texture set holds a painted material, unpainted or with its displacement
    // painted at the rest level throughout, but for a white dab near a corner when asked.
    Paint::PaintMesh document(bool restPainted = false, bool whiteInACorner = false) {
      Paint::PaintMesh doc(ZorvaTest::makeMesh(dev(), {ball}));
      auto&            set = doc.textureSets.at(0);
      set.format.width     = int32_t(SetSize);
      set.format.height    = int32_t(SetSize);
      set.layers.clear();
      auto painted = std::make_unique<Paint::PaintMaterialEffect>(set.tileSizes.size());
      for(size_t t = 0; restPainted && t < set.tileSizes.size(); ++t) {
        RenderTarget rest(dev(), Tempest::TextureFormat::RGBA8, SetSize, SetSize);
        exec->clear(rest, {Rest, Rest, Rest, 1});
        if(whiteInACorner) {
          RenderTarget corner = exec->makeCleared({SetSize, SetSize});
          dab(corner, doc, 0.15f);
          rest = exec->applyBrush(rest.texture(), corner.texture(), false, 1.f, {1, 1, 1, 1});
        }
        painted->targets[t].set(5, std::move(rest));
      }
      set.layers.emplace_back().addEffect(std::move(painted));
      return doc;
    }

    // The set composed with the stroke (coverage per UV tile) laid over the painted material.
    ChannelSet compose(Paint::PaintMesh& doc, const BrushSettings& with, const std::vector<RenderTarget>& strokes) {
      PaintWorker worker(*res, std::function<void()>{}, MaterialExec::BakeRequest{});
      return compose(worker, doc, with, strokes, {});
    }
    // The same by that worker, as step `progress` of a stroke when it names one.
    ChannelSet compose(PaintWorker& worker, Paint::PaintMesh& doc, const BrushSettings& with,
                       const std::vector<RenderTarget>& strokes, const PaintWorker::StrokeProgress& progress) {
      const Paint::EffectAddress  at{0, 0, 0, 0};
      const auto&                 effect = static_cast<const Paint::PaintMaterialEffect&>(*doc.effectAt(at));
      PaintWorker::StrokeOverride stroke = progress.stroke != 0
                                               ? PaintWorker::blendMaterialStep(*exec, effect, with, strokes, progress)
                                               : PaintWorker::blendMaterialStroke(*exec, effect, with, strokes);
      stroke.progress                    = progress;
      std::vector<ChannelSet> sets;
      for(size_t i = 0; i < doc.textureSets.size(); ++i)
        sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      PreviewSet thumbnails(dev(), doc.thumbnailCount());
      EXPECT_EQ(
          worker.composeLayers(doc, maps, item, sets, &thumbnails, stroke, at, PaintWorker::ComposeDilation, true),
          PaintWorker::Done);
      return std::move(sets.at(0));
    }

    // A dab in the middle of the set, or the whole set covered.
    std::vector<RenderTarget> strokeCoverage(const Paint::PaintMesh& doc, bool whole) {
      std::vector<RenderTarget> strokes;
      strokes.push_back(exec->makeFilled(SetSize, SetSize, whole));
      if(!whole)
        dab(strokes[0], doc);
      return strokes;
    }
    // A dab centred at (at, at) in UV space.
    void dab(RenderTarget& coverage, const Paint::PaintMesh& doc, float at = 0.5f) {
      Paint::Stroke s;
      s.uvSpace  = 1;
      s.unit     = 1.f / float(SetSize);
      s.spacing  = 1;
      s.size     = 8;
      s.hardness = 0.5f;
      s.points   = {Vec3{at, at, 0}};
      brush->exec(coverage.attachment(), doc.mesh, s, 0, {}, 0);
    }

    // The ball drawn with the set, through the pipeline the scene picks or the one given.
    std::vector<std::array<float, 4>> draw(const ChannelSet& set, const Tempest::RenderPipeline* forced,
                                           const std::string& name) {
      Scene3d::TextureSets sets{&set};
      Scene3d              scene;
      scene.setPerspective(ViewSize, ViewSize);
      scene.setRotation(30, 60);
      scene.setZoom(1);
      scene.setTextureSets(&sets);
      scene.setDisplace(0.3f);
      scene.updateUniforms(0, Scene3d::AllChannels);
      const Tempest::RenderPipeline& p     = forced != nullptr ? *forced : scene.meshPipeline(0, 0, 0, false);
      auto                           color = dev().attachment(Tempest::TextureFormat::RGBA8, ViewSize, ViewSize);
      auto                           depth = dev().zbuffer(Tempest::TextureFormat::Depth32F, ViewSize, ViewSize);
      auto                           vbo   = dev().vbo(ball.vertices);
      auto                           ibo   = dev().ibo(ball.indices);
      run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) {
        enc.setFramebuffer({Tempest::ColorTarget(color, Tempest::ClearColor{0, 0, 0, 1})},
                           Tempest::DepthTarget(depth, 1.f));
        scene.bindChunk(enc, 0, 0, 0, p);
        enc.draw(vbo, ibo);
        enc.setFramebuffer({});
      });
      const auto      raw = dev().readTexels(color.texture());
      Tempest::Pixmap png(ViewSize, ViewSize, Tempest::Pixmap::Format::RGBA);
      std::memcpy(png.data(), raw.data(), raw.size());
      png.save("composeddisplacement_" + name + ".png");
      std::vector<std::array<float, 4>> px(size_t(ViewSize) * ViewSize);
      Tempest::convertTexels(color.format(), raw.data(), Tempest::TextureFormat::RGBA32F, px.data(), px.size());
      return px;
    }

    const ZorvaTest::MeshPart         ball = ZorvaTest::sphere(0.8f);
    TempDir                           dir;
    std::unique_ptr<Resources>        res;
    std::unique_ptr<RenderTargetPool> pool;
    std::unique_ptr<GpuExec>          exec;
    std::unique_ptr<BrushExec>        brush;
    Paint::MeshMaps                   maps;
    std::shared_ptr<ItemStorage>      item;
};

}

TEST_F(ComposedDisplacement, AStrokeLeavingOneValueDrawsFlatAndOneThatVariesTessellates) {
  if(!res->tessellation)
    GTEST_SKIP() << "the device cannot tessellate";
  struct Case {
      const char* name;
      float       red;   // the brush's displacement
      bool        whole; // the stroke covers the set
      bool        tessellates;
  } const cases[] = {
      {"rest_dab", Rest, false, false},
      {"raised_everywhere", 0.8f, true, false},
      {"white_dab", 1.f, false, true},
  };
  const auto still = draw(ChannelSet(1, PixelFormat()), nullptr, "undisplaced");
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::PaintMesh doc = document();
    BrushSettings    with;
    with.colors[5] = Vec4{c.red, c.red, c.red, 1};
    ASSERT_NE(with.enables[5], 0) << "the default brush paints the displacement";
    const ChannelSet set = compose(doc, with, strokeCoverage(doc, c.whole));

    // The image is whole-size; what the composition measured of it says whether it varies.
    const RenderTarget& displacement = set[0][5];
    ASSERT_EQ(displacement.w(), SetSize);
    const std::optional<RedRange>& range = set[0].redRange(5);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->isConstant(), !c.tessellates);
    if(!c.tessellates) {
      EXPECT_NEAR(range->lo, c.red, 0.5f / 255);
    }

    const auto           shown       = draw(set, nullptr, std::string(c.name) + "_shown");
    const auto           tessellated = draw(set, &res->ue4_dx, std::string(c.name) + "_tessellated");
    Scene3d::TextureSets sets{&set};
    Scene3d              scene;
    scene.setTextureSets(&sets);
    scene.setDisplace(0.3f);
    scene.updateUniforms(0, Scene3d::AllChannels);
    EXPECT_EQ(scene.tessellates(0, 0, 0), c.tessellates);
    // The ball covers about 1,000 pixels, about 100 on its silhouette, where the rasterisation
    // of the tessellated pieces may differ.
    EXPECT_GT(ZorvaTest::coveredPixels(shown), 600u);
    EXPECT_LE(ZorvaTest::differingPixels(shown, tessellated), 25u);
  }
  // The raised set did move the surface, through the flat program.
  Paint::PaintMesh doc = document();
  BrushSettings    raised;
  raised.colors[5] = Vec4{0.8f, 0.8f, 0.8f, 1};
  EXPECT_GT(ZorvaTest::coveredPixels(draw(compose(doc, raised, strokeCoverage(doc, true)), nullptr, "raised_again")),
            ZorvaTest::coveredPixels(still) + 200);
}

// A step of a stroke recomposes and measures only the rectangle its drawings changed; outside it
// the composition is the one before, whose range it extends: a set painted white elsewhere
// still varies after a step that wrote only the rest level, and is drawn tessellated.
TEST_F(ComposedDisplacement, AStepExtendsTheRangeBeforeItByWhatItWrote) {
  struct Case {
      const char* name;
      float       red;
      bool        whiteInACorner; // the set holds white away from the step
      bool        varies;
  } const cases[] = {
      {"the rest level", Rest, false, false},
      {"white", 1.f, false, true},
      {"the rest level beside white", Rest, true, true},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::PaintMesh doc = document(true, c.whiteInACorner);
    PaintWorker      worker(*res, std::function<void()>{}, MaterialExec::BakeRequest{});
    BrushSettings    with;
    with.colors[5] = Vec4{c.red, c.red, c.red, 1};
    std::vector<RenderTarget> strokes;
    strokes.push_back(exec->makeCleared({SetSize, SetSize}));

    // The first step has drawn nothing yet: the rest level throughout, in a whole image.
    const PaintWorker::StrokeProgress first{7, 0, 1, {GpuExec::Rect{0, 0, int32_t(SetSize), int32_t(SetSize)}}};
    const ChannelSet                  before = compose(worker, doc, with, strokes, first);
    ASSERT_EQ(before[0][5].w(), SetSize);
    ASSERT_TRUE(before[0].redRange(5).has_value());
    EXPECT_EQ(before[0].redRange(5)->isConstant(), !c.whiteInACorner);

    dab(strokes[0], doc);
    const PaintWorker::StrokeProgress second{7, 1, 2, {brush->drawn()}};
    const ChannelSet                  after = compose(worker, doc, with, strokes, second);
    EXPECT_EQ(worker.regionRuns(), 1u);
    ASSERT_TRUE(after[0].redRange(5).has_value());
    EXPECT_EQ(after[0].redRange(5)->isConstant(), !c.varies);
    EXPECT_NEAR(after[0].redRange(5)->lo, Rest, 0.5f / 255);
    EXPECT_NEAR(after[0].redRange(5)->hi, c.varies ? 1.f : Rest, 0.5f / 255);
    if(res->tessellation) {
      Scene3d::TextureSets sets{&after};
      Scene3d              scene;
      scene.setTextureSets(&sets);
      scene.setDisplace(0.3f);
      scene.updateUniforms(0, Scene3d::AllChannels);
      EXPECT_EQ(scene.tessellates(0, 0, 0), c.varies);
    }
  }
}
