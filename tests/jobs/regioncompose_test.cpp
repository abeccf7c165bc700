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

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Size = 64;

// Set 0 of the sample mesh (a triangle in each of UV tiles (0, 0) and (1, 0)), top first: a
// fill laid over albedo at 75 %, the painted material being painted, a fill, and another
// painted material. The painted channels hold colours of their own.
Paint::PaintMesh document(Tempest::Device& dev, GpuExec& exec, int32_t size = Size) {
  Paint::PaintMesh doc = sampleWithoutLayers(size);
  auto&            set = doc.textureSets[0];
  for(size_t i = 0; i < 4; ++i) {
    auto& layer = set.layers.emplace_back();
    if(i % 2 == 1) {
      layer.addEffect(paintedMaterial(dev, exec, set.tileSizes.size(), size, 0.2f * float(i), 0.1f));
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
    // The blend of every layer above the painted one: the region's passes read the stack below
    // them (not only draw onto it) unless it is Normal.
    LayerBlend above = LayerBlend::Normal;
};

class RegionComposeSteps : public ZorvaTest::GpuTest {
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
      PreviewSet thumbnails(dev(), doc.thumbnailCount());
      return compose(w, doc, layer, strokes, progress, thumbnails);
    }
    ChannelSet compose(PaintWorker& w, Paint::PaintMesh& doc, uint64_t layer, const std::vector<RenderTarget>& strokes,
                       const PaintWorker::StrokeProgress& progress, PreviewSet& thumbnails) {
      const Paint::EffectAddress at{0, layer, 0, 0};
      const auto&                effect = static_cast<const Paint::PaintMaterialEffect&>(*doc.effectAt(at));
      // The steps of a stroke blend only what their drawings changed into the blend kept
      // before; a whole composition blends everything.
      PaintWorker::StrokeOverride override =
          progress.stroke != 0 ? PaintWorker::blendMaterialStep(*exec, effect, settings, strokes, progress)
                               : PaintWorker::blendMaterialStroke(*exec, effect, settings, strokes);
      override.progress            = progress;
      std::vector<ChannelSet> sets = unset(doc);
      EXPECT_EQ(w.composeLayers(doc, maps, item, sets, &thumbnails, override, at, PaintWorker::ComposeDilation, true),
                PaintWorker::Done);
      return std::move(sets[0]);
    }

    void expectEqual(const ChannelSet& a, const ChannelSet& b) { expectSameComposition(dev(), a, b); }

    // One empty channel set per texture set, for a composition to fill.
    static std::vector<ChannelSet> unset(const Paint::PaintMesh& doc) {
      std::vector<ChannelSet> sets;
      for(size_t i = 0; i < doc.textureSets.size(); ++i)
        sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      return sets;
    }

    // A cleared stroke texture per tile.
    std::vector<RenderTarget> strokeTextures(size_t tiles, int32_t side) {
      std::vector<RenderTarget> strokes;
      for(size_t t = 0; t < tiles; ++t)
        strokes.push_back(exec->makeCleared({uint32_t(side), uint32_t(side)}));
      return strokes;
    }
    // A stroke in UV space of dabs of that radius, in texels of a side x side set.
    static Paint::Stroke uvStroke(float size, int32_t side) {
      Paint::Stroke s;
      s.uvSpace  = 1;
      s.unit     = 1.f / float(side);
      s.spacing  = 1;
      s.size     = size;
      s.hardness = 0.5f;
      return s;
    }
    // Draws the stroke's points from `drawn` on into every tile's texture: step `step` of
    // stroke `stroke`, with the rectangles it changed (the whole tiles for the first step).
    PaintWorker::StrokeProgress draw(std::vector<RenderTarget>& strokes, const Paint::PaintMesh& doc,
                                     const Paint::Stroke& s, size_t drawn, uint64_t stroke, uint64_t step) {
      PaintWorker::StrokeProgress progress{stroke, step, step + 1, {}};
      for(size_t t = 0; t < strokes.size(); ++t) {
        brush->exec(strokes[t].attachment(), doc.mesh, s, t, {}, drawn);
        progress.changed.push_back(step == 0 ? GpuExec::Rect{0, 0, int32_t(strokes[t].w()), int32_t(strokes[t].h())}
                                             : brush->drawn());
      }
      return progress;
    }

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

    // The brush every composition blends the stroke with.
    static BrushSettings paintingBrush() {
      BrushSettings b;
      b.colors[0] = Vec4{0.9f, 0.1f, 0.2f, 1};
      b.colors[5] = Vec4{1, 1, 1, 1};
      return b;
    }

    BrushSettings                     settings = paintingBrush();
    TempDir                           dir;
    std::unique_ptr<GpuContext>       ctx;
    std::unique_ptr<RenderTargetPool> pool;
    std::unique_ptr<GpuExec>          exec;
    std::unique_ptr<BrushExec>        brush;
    Paint::MeshMaps                   maps;
    std::shared_ptr<ItemStorage>      item;
};

class RegionCompose : public RegionComposeSteps, public ::testing::WithParamInterface<StrokeCase> {
  protected:
    // The document with the case's blend on every layer above the painted one.
    Paint::PaintMesh caseDocument(const StrokeCase& c) {
      Paint::PaintMesh doc = document(dev(), *exec);
      for(uint64_t l = 0; l < c.layer; ++l)
        for(Paint::Layer::Channel& channel : doc.textureSets[0].layers[l].channels)
          channel.blend = c.above;
      return doc;
    }
    // The case's stroke with the points of its first step.
    static Paint::Stroke caseStroke(const StrokeCase& c) {
      Paint::Stroke s = uvStroke(c.size, Size);
      s.symmetry.axes = c.symmetry;
      s.points        = c.first;
      return s;
    }
};

TEST_P(RegionCompose, StepEqualsAWholeComposition) {
  const StrokeCase& c     = GetParam();
  Paint::PaintMesh  doc   = caseDocument(c);
  const size_t      tiles = doc.textureSets[0].tileSizes.size();
  ASSERT_EQ(tiles, 2u);
  std::vector<RenderTarget> strokes = strokeTextures(tiles, Size);
  Paint::Stroke             s       = caseStroke(c);

  // The first step composes the whole tiles and keeps them.
  auto                        painting = worker();
  PaintWorker::StrokeProgress progress = draw(strokes, doc, s, 0, 7, 0);
  compose(*painting, doc, c.layer, strokes, progress);
  EXPECT_EQ(painting->regionRuns(), 0u);
  EXPECT_FALSE(painting->leftThumbnails());

  // The second draws the new segments only and recomposes what they changed.
  const size_t drawn = s.points.size();
  s.points.insert(s.points.end(), c.second.begin(), c.second.end());
  progress              = draw(strokes, doc, s, drawn, 7, 1);
  const ChannelSet step = compose(*painting, doc, c.layer, strokes, progress);
  EXPECT_EQ(painting->regionRuns(), c.regions);
  // The thumbnails (of the first tile, which every stroke touches) stay those of the first step.
  EXPECT_EQ(painting->leftThumbnails(), c.regions > 0);

  auto             fresh = worker();
  const ChannelSet whole = compose(*fresh, doc, c.layer, strokes, {});
  expectEqual(step, whole);
  keepPng(step, std::string("regioncompose_") + c.name + ".png");
}

// Between strokes the worker keeps the document's own composition of the set being painted: the
// first step of the next stroke recomposes only what its drawings touched since the stroke
// textures were cleared, unless the document changed since that composition.
TEST_P(RegionCompose, FirstStepContinuesTheDocumentsComposition) {
  const StrokeCase&         c       = GetParam();
  Paint::PaintMesh          doc     = caseDocument(c);
  const size_t              tiles   = doc.textureSets[0].tileSizes.size();
  std::vector<RenderTarget> strokes = strokeTextures(tiles, Size);
  Paint::Stroke             s       = caseStroke(c);
  s.points.insert(s.points.end(), c.second.begin(), c.second.end());

  for(const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "the document edited after its composition" : "the document as composed");
    auto painting = worker();
    // What the editor asks once a stroke is in or the document changed: no stroke at all.
    std::vector<ChannelSet> before = unset(doc);
    PreviewSet              thumbnails(dev(), doc.thumbnailCount());
    ASSERT_EQ(painting->composeLayers(doc, maps, item, before, &thumbnails, PaintWorker::StrokeOverride(),
                                      {0, c.layer, 0, 0}, PaintWorker::ComposeDilation, false),
              PaintWorker::Done);
    if(edited) {
      static_cast<Paint::FillEffect&>(*doc.textureSets[0].layers[0].effects[0]).color[0] = Vec4{0.1f, 0.9f, 0.3f, 1};
      item->bumpRevision();
    }

    for(auto& t : strokes)
      exec->clear(t, {0, 0, 0, 0});
    PaintWorker::StrokeProgress progress{uint64_t(20 + edited), 0, 1, {}};
    for(size_t t = 0; t < tiles; ++t) {
      brush->exec(strokes[t].attachment(), doc.mesh, s, t, {}, 0);
      progress.changed.push_back(brush->drawn());
    }
    const ChannelSet step = compose(*painting, doc, c.layer, strokes, progress);
    EXPECT_EQ(painting->regionRuns(), edited ? 0u : c.regions);

    auto             fresh = worker();
    const ChannelSet whole = compose(*fresh, doc, c.layer, strokes, {});
    expectEqual(step, whole);
    if(!edited)
      keepPng(step, std::string("regioncompose_first_") + c.name + ".png");
  }
}

// The window holds the composition a step delivered until the next one arrives: the step after
// writes elsewhere and leaves it as it was, and the targets it writes into, which last showed
// an earlier step, catch up with the steps they missed.
TEST_F(RegionComposeSteps, HeldDeliveriesStayAsTheyWere) {
  Paint::PaintMesh doc   = document(dev(), *exec);
  const size_t     tiles = doc.textureSets[0].tileSizes.size();
  ASSERT_EQ(tiles, 2u);
  std::vector<RenderTarget> strokes = strokeTextures(tiles, Size);
  Paint::Stroke             s       = uvStroke(3, Size);
  s.points                          = {{0.3f, 0.5f, 0}};
  auto       painting               = worker();
  ChannelSet held                   = compose(*painting, doc, 1, strokes, draw(strokes, doc, s, 0, 9, 0));
  const auto texels                 = [&](const ChannelSet& set) {
    std::vector<std::vector<uint8_t>> all;
    for(size_t t = 0; t < set.size(); ++t)
      for(size_t k = 0; k < ChannelTargets::Count; ++k)
        if(!set[t][k].isEmpty())
          all.push_back(dev().readTexels(set[t][k].texture()));
    return all;
  };
  // Segments far enough apart that each step's region misses the one before.
  const std::vector<Vec3> segments = {{0.4f, 0.3f, 0}, {0.5f, 0.7f, 0}, {0.6f, 0.3f, 0}, {0.7f, 0.6f, 0}};
  for(size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 2));
    const auto   before = texels(held);
    const size_t drawn  = s.points.size();
    s.points.push_back(segments[i]);
    ChannelSet step = compose(*painting, doc, 1, strokes, draw(strokes, doc, s, drawn, 9, i + 1));
    EXPECT_EQ(painting->regionRuns(), 1u);
    EXPECT_EQ(texels(held), before) << "the held composition was drawn into";
    held = std::move(step);
  }

  auto             fresh = worker();
  const ChannelSet whole = compose(*fresh, doc, 1, strokes, {});
  expectEqual(held, whole);
  keepPng(held, "regioncompose_held_steps.png");
}

// A brush that leaves channels alone blends only those it paints: the others are read from the
// painted effect's own images, which the steps never draw into, and what the steps deliver equals
// a whole composition.
TEST_F(RegionComposeSteps, ChannelsTheBrushLeavesAloneAreReadFromTheEffect) {
  Paint::PaintMesh doc     = document(dev(), *exec);
  const size_t     tiles   = doc.textureSets[0].tileSizes.size();
  const uint8_t    left[2] = {TextureChannel::Paintable[2], TextureChannel::Paintable[3]};
  for(uint8_t c : left)
    settings.enables[c] = 0;
  const auto& effect = static_cast<const Paint::PaintMaterialEffect&>(*doc.effectAt({0, 1, 0, 0}));
  std::vector<std::vector<uint8_t>> own;
  for(size_t t = 0; t < tiles; ++t)
    for(uint8_t c : left) {
      ASSERT_FALSE(effect.targets[t][c].isEmpty());
      own.push_back(dev().readTexels(effect.targets[t][c].texture()));
    }

  std::vector<RenderTarget> strokes       = strokeTextures(tiles, Size);
  Paint::Stroke             s             = uvStroke(3, Size);
  s.points                                = {{0.45f, 0.5f, 0}};
  const PaintWorker::StrokeProgress first = draw(strokes, doc, s, 0, 12, 0);
  const PaintWorker::StrokeOverride blend = PaintWorker::blendMaterialStroke(*exec, effect, settings, strokes);
  for(size_t t = 0; t < tiles; ++t)
    for(uint8_t c : left)
      EXPECT_TRUE(blend.channels[t][c].texture() == effect.targets[t][c].texture())
          << "tile " << t << ", channel " << int(c) << " copied";

  auto       painting = worker();
  ChannelSet held     = compose(*painting, doc, 1, strokes, first);
  s.points.push_back({0.5f, 0.55f, 0});
  held = compose(*painting, doc, 1, strokes, draw(strokes, doc, s, 1, 12, 1));
  EXPECT_EQ(painting->regionRuns(), 1u);
  size_t i = 0;
  for(size_t t = 0; t < tiles; ++t)
    for(uint8_t c : left)
      EXPECT_EQ(dev().readTexels(effect.targets[t][c].texture()), own[i++])
          << "the effect's image of tile " << t << ", channel " << int(c) << " was drawn into";
  auto fresh = worker();
  expectEqual(held, compose(*fresh, doc, 1, strokes, {}));
}

// What one stroke adds to the texture memory at its peak, in images of the set's size, while the
// window holds each delivered composition until the next: the stroke's blend, its first whole
// composition, the steps after it and its end (the composite of the layers below is kept before). Every
// texture a composition makes has the tile's size, the size of a rectangle of it or one texel
// (a step's region run holds its targets at the size of its rectangle, grown to powers of two),
// and the layer thumbnails (of a fixed size) are made before the count starts: the count at this
// size bounds the one at any larger size. The fill above the painted layer takes the largest of
// the two: the kept result of the layers above is then never made, as at 8192², where one of its
// images alone exceeds the composite cache's budget (CompositeCache::ByteBudget).
TEST_F(RegionComposeSteps, AStrokeAddsItsBlendAndOneCompositionWhateverItsLength) {
  constexpr int32_t         Side    = 512;
  Paint::PaintMesh          doc     = document(dev(), *exec, Side);
  const size_t              tiles   = doc.textureSets[0].tileSizes.size();
  std::vector<RenderTarget> strokes = strokeTextures(tiles, Side);
  PreviewSet                thumbnails(dev(), doc.thumbnailCount());
  for(Paint::Layer::Channel& c : doc.textureSets[0].layers[0].channels)
    c.blend = LayerBlend::Max;
  auto painting = worker();
  // What the window shows before the stroke, and the composite below the layer kept with it.
  ChannelSet    held = compose(*painting, doc, 1, strokes, {}, thumbnails);
  Paint::Stroke s    = uvStroke(6, Side);
  dev().waitSubmitted(60000);
  const uint64_t before = dev().counters().textureBytesHeld;
  dev().resetTexturePeak();
  const double        image = double(Side) * Side * 4;
  std::vector<double> added;
  for(uint64_t step = 0; step < 8; ++step) {
    const size_t drawn = s.points.size();
    s.points.push_back({0.3f + 0.05f * float(step), 0.5f + 0.02f * float(step % 3), 0});
    held = compose(*painting, doc, 1, strokes, draw(strokes, doc, s, drawn, 11, step), thumbnails);
    if(step > 0) {
      EXPECT_EQ(painting->regionRuns(), 1u) << "step " << step;
    }
    dev().waitSubmitted(60000);
    added.push_back(double(dev().counters().textureBytesPeak - before) / image);
  }
  std::cout << "images a stroke adds at its peak, after each step:";
  for(double a : added)
    std::cout << ' ' << a;
  std::cout << '\n';
  // The steps after the first make nothing more: each writes into the targets the step before
  // last delivered, within its rectangles, and what its region run draws is held at the size of
  // its rectangle (all of them together less than half an image beside the first composition).
  EXPECT_EQ(added[1], added.back());
  EXPECT_LT(added.back() - added[0], 0.5);
  // Per tile, the stroke's blend (an image per painted channel) and one composition of those
  // channels beside the one the window holds.
  const double painted = double(std::size(TextureChannel::Paintable));
  const double bound   = double(tiles) * 2 * painted;
  EXPECT_LE(added.back(), bound);

  // The stroke ends: its blend goes, the stroke is drawn into the document (the state before it
  // kept for undo) and the document composed whole, while the window still holds the last step.
  // Drawing it takes back the blend's targets: the end adds no more than the footprint the
  // stroke is drawn through (a one-channel image) and a few single texels to the steps' peak.
  PaintWorker::releaseStrokeBlend();
  s.colors[0] = Vec4{0.9f, 0.1f, 0.2f, 1};
  s.colors[5] = Vec4{1, 1, 1, 1};
  for(uint8_t c : TextureChannel::Paintable)
    s.enables[c] = 1;
  const Paint::EffectAddress                  at{0, 1, 0, 0};
  Paint::PaintMaterialEffect::Snapshots::Slot undo;
  static_cast<Paint::PaintMaterialEffect*>(doc.findEffect(at))->paintStroke(*brush, s, doc, undo);
  std::vector<ChannelSet> after = unset(doc);
  ASSERT_EQ(painting->composeLayers(doc, maps, item, after, &thumbnails, PaintWorker::StrokeOverride(), at,
                                    PaintWorker::ComposeDilation, false),
            PaintWorker::Done);
  dev().waitSubmitted(60000);
  const double ended = double(dev().counters().textureBytesPeak - before) / image;
  std::cout << "images a stroke adds at its peak, with its end: " << ended << " (bound " << bound << ")\n";
  EXPECT_LT(ended - added.back(), 0.3);
  EXPECT_LE(ended, bound);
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
        // The region reaches the tile's left edge: it spans the whole row, read across the wrap.
        StrokeCase{"at_the_image_edge", 1, {{0.04f, 0.3f, 0}}, {{0.02f, 0.35f, 0}}, 3, 0, 1},
        // Blends that read the stack below: over a fill, and over a painted layer (read whole
        // where the region's stack is held at the region's size).
        StrokeCase{"under_a_max_fill", 1, {{0.45f, 0.5f, 0}}, {{0.5f, 0.55f, 0}}, 3, 0, 1, LayerBlend::Max},
        StrokeCase{"under_multiplied_layers", 3, {{0.45f, 0.5f, 0}}, {{0.5f, 0.55f, 0}}, 3, 0, 1, LayerBlend::Multiply},
        // A brush that covers most of the tile: the whole composition again.
        StrokeCase{"most_of_the_tile", 1, {{0.3f, 0.5f, 0}}, {{0.6f, 0.5f, 0}}, 20, 0, 0}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return std::string(info.param.name); });

}
