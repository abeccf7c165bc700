// A step of a stroke recomposes only the texels its drawings changed, into the composition kept
// from the step before; what it delivers equals a whole composition of the same stroke.

#include "app/foundation/itemstorage.h"
#include "gpu/gpucontext.h"
#include "gpu/previewset.h"
#include "gpu/rendertargetpool.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "paint/brushexec.h"
#include "paint/brushsettings.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/image/pixmap.h"
#include "tests/app/tempdir.h"
#include "tests/jobs/layereddocument.h"
#include "tests/jobs/samecomposition.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Size = 64;

// Set 0 of the sample mesh (a triangle in each of UV tiles (0, 0) and (1, 0)), top first: a
// fill laid over albedo at 75 %, the painted material being painted, a fill, and another
// painted material. The painted channels hold colours of their own.
Paint::PaintMesh document(Tempest::Device& dev, GpuExec& exec) {
  Paint::PaintMesh doc = sampleWithoutLayers(Size);
  auto&            set = doc.textureSets[0];
  for(size_t i = 0; i < 4; ++i) {
    auto& layer = set.layers.emplace_back();
    if(i % 2 == 1) {
      layer.addEffect(paintedMaterial(dev, exec, set.tileSizes.size(), Size, 0.2f * float(i), 0.1f));
    } else {
      auto fill      = std::make_unique<Paint::FillEffect>();
      fill->color[0] = Vec4{0.1f + 0.2f * float(i), 0.5f, 0.25f, 1};
      fill->color[3] = Vec4{0.2f, 0.2f, 0.2f, 1};
      layer.addEffect(std::move(fill));
      layer.channels[0].opacity = 0.75f;
    }
  }
  return doc;
}

struct StrokeCase {
    const char*       name;
    uint64_t          layer;  // the painted layer: 1, or 3 at the bottom
    std::vector<Vec3> first;  // the points of the first step, in the whole UV layout
    std::vector<Vec3> second; // the points the second step adds
    float             size;   // the dab radius in texels
    uint32_t          symmetry;
    size_t            regions; // tiles the second step recomposes within a region
};

class RegionCompose : public ZorvaTest::GpuTest, public ::testing::WithParamInterface<StrokeCase> {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      ctx  = std::make_unique<GpuContext>(dev());
      pool = std::make_unique<RenderTargetPool>();
      createSolidColors(dev(), ctx->attachmentFormats);
      exec  = std::make_unique<GpuExec>(*ctx);
      brush = std::make_unique<BrushExec>(*ctx);
      item  = std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, dir / "robot.dmat");
    }
    void TearDown() override {
      brush.reset();
      exec.reset();
      destroySolidColors();
      pool.reset();
      ctx.reset();
      GpuTest::TearDown();
    }

    std::unique_ptr<PaintWorker> worker() {
      return std::make_unique<PaintWorker>(*ctx, std::function<void()>{}, MaterialExec::BakeRequest{});
    }

    // Set 0 composed with the stroke textures blended over the painted layer's effect.
    ChannelSet compose(PaintWorker& w, Paint::PaintMesh& doc, uint64_t layer, const std::vector<RenderTarget>& strokes,
                       const PaintWorker::StrokeProgress& progress) {
      const Paint::EffectAddress at{0, layer, 0, 0};
      const auto&                effect = static_cast<const Paint::PaintMaterialEffect&>(*doc.effectAt(at));
      BrushSettings              settings;
      settings.colors[0] = Vec4{0.9f, 0.1f, 0.2f, 1};
      settings.colors[5] = Vec4{1, 1, 1, 1};
      // The steps of a stroke blend only what their drawings changed into the blend kept
      // before; a whole composition blends everything.
      PaintWorker::StrokeOverride override =
          progress.stroke != 0 ? PaintWorker::blendMaterialStep(*exec, effect, settings, strokes, progress)
                               : PaintWorker::blendMaterialStroke(*exec, effect, settings, strokes);
      override.progress = progress;
      PreviewSet              thumbnails(dev(), doc.thumbnailCount());
      std::vector<ChannelSet> sets;
      for(size_t i = 0; i < doc.textureSets.size(); ++i)
        sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      EXPECT_EQ(w.composeLayers(doc, maps, item, sets, &thumbnails, override, at, PaintWorker::ComposeDilation, true),
                PaintWorker::Done);
      return std::move(sets[0]);
    }

    void expectEqual(const ChannelSet& a, const ChannelSet& b) { expectSameComposition(dev(), a, b); }

    // The albedo of both tiles side by side, for looking at.
    void keepPng(const ChannelSet& set, const std::string& name) {
      Tempest::Pixmap p(uint32_t(Size * set.size()), Size, Tempest::Pixmap::Format::RGBA);
      auto*           px = static_cast<uint8_t*>(p.data());
      for(size_t t = 0; t < set.size(); ++t) {
        const auto bytes = dev().readTexels(set[t][0].texture());
        for(int32_t y = 0; y < Size; ++y)
          for(int32_t x = 0; x < Size; ++x)
            for(int c = 0; c < 4; ++c)
              px[((size_t(y) * Size * set.size()) + t * Size + size_t(x)) * 4 + size_t(c)] =
                  bytes[(size_t(y) * Size + size_t(x)) * 4 + size_t(c)];
      }
      p.save(name);
    }

    TempDir                           dir;
    std::unique_ptr<GpuContext>       ctx;
    std::unique_ptr<RenderTargetPool> pool;
    std::unique_ptr<GpuExec>          exec;
    std::unique_ptr<BrushExec>        brush;
    Paint::MeshMaps                   maps;
    std::shared_ptr<ItemStorage>      item;
};

TEST_P(RegionCompose, StepEqualsAWholeComposition) {
  const StrokeCase& c     = GetParam();
  Paint::PaintMesh  doc   = document(dev(), *exec);
  const size_t      tiles = doc.textureSets[0].tileSizes.size();
  ASSERT_EQ(tiles, 2u);

  std::vector<RenderTarget> strokes;
  for(size_t t = 0; t < tiles; ++t)
    strokes.push_back(exec->makeCleared({Size, Size}));
  Paint::Stroke s;
  s.uvSpace       = 1;
  s.unit          = 1.f / float(Size);
  s.spacing       = 1;
  s.size          = c.size;
  s.hardness      = 0.5f;
  s.symmetry.axes = c.symmetry;
  s.points        = c.first;
  for(size_t t = 0; t < tiles; ++t)
    brush->exec(strokes[t].attachment(), doc.mesh, s, t, {}, 0);

  // The first step composes the whole tiles and keeps them.
  auto                        painting = worker();
  PaintWorker::StrokeProgress progress{7, 0, 1, {}};
  for(size_t t = 0; t < tiles; ++t)
    progress.changed.push_back({0, 0, Size, Size});
  compose(*painting, doc, c.layer, strokes, progress);
  EXPECT_EQ(painting->regionRuns(), 0u);
  EXPECT_FALSE(painting->leftThumbnails());

  // The second draws the new segments only and recomposes what they changed.
  const size_t drawn = s.points.size();
  s.points.insert(s.points.end(), c.second.begin(), c.second.end());
  progress = {7, 1, 2, {}};
  for(size_t t = 0; t < tiles; ++t) {
    brush->exec(strokes[t].attachment(), doc.mesh, s, t, {}, drawn);
    progress.changed.push_back(brush->drawn());
  }
  const ChannelSet step = compose(*painting, doc, c.layer, strokes, progress);
  EXPECT_EQ(painting->regionRuns(), c.regions);
  // The thumbnails (of the first tile, which every stroke touches) stay those of the first step.
  EXPECT_EQ(painting->leftThumbnails(), c.regions > 0);

  auto             fresh = worker();
  const ChannelSet whole = compose(*fresh, doc, c.layer, strokes, {});
  expectEqual(step, whole);
  keepPng(step, std::string("regioncompose_") + c.name + ".png");
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, RegionCompose,
    ::testing::Values(
        StrokeCase{"inside_one_tile", 1, {{0.45f, 0.5f, 0}}, {{0.5f, 0.5f, 0}, {0.55f, 0.45f, 0}}, 3, 0, 1},
        StrokeCase{"across_a_tile_edge", 1, {{0.85f, 0.5f, 0}}, {{0.95f, 0.5f, 0}, {1.1f, 0.5f, 0}}, 3, 0, 2},
        // Along the triangle's lower edge, where the dilation grows the island.
        StrokeCase{"on_an_island_border", 1, {{0.4f, 0.1f, 0}}, {{0.5f, 0.09f, 0}, {0.6f, 0.1f, 0}}, 3, 0, 1},
        StrokeCase{"with_x_symmetry", 1, {{0.3f, 0.6f, 0}}, {{0.35f, 0.6f, 0}}, 3, Symmetry::X, 1},
        StrokeCase{"on_the_bottom_layer", 3, {{0.45f, 0.5f, 0}}, {{0.5f, 0.55f, 0}}, 3, 0, 1},
        // A brush that covers most of the tile: the whole composition again.
        StrokeCase{"most_of_the_tile", 1, {{0.3f, 0.5f, 0}}, {{0.6f, 0.5f, 0}}, 20, 0, 0}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return std::string(info.param.name); });

}
