// A composition that starts from the kept composite below the edited layer, or stops at its
// top and lays the kept result of the layers above over it, equals a full composition of the
// same document; a change below that layer is never served from the composite, nor a change
// above it from the result above.

#include "app/foundation/itemstorage.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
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

constexpr int32_t Size   = 64;
constexpr size_t  Layers = 7;

// The albedo blends of the fills: every mode in turn, or only those whose effect on what lies
// below the layers above can keep apart.
LayerBlend everyMode(size_t layer) { return LayerBlend(layer % 4); }
LayerBlend keptApart(size_t layer) {
  const LayerBlend modes[] = {LayerBlend::Normal, LayerBlend::Multiply, LayerBlend::Screen};
  return modes[layer % 3];
}

// Seven layers on the first set: fills of changing colours and blend modes, and painted
// materials whose channels hold a colour of their own at half coverage. Layer 0 is the top.
Paint::PaintMesh layeredDocument(Tempest::Device& dev, GpuExec& exec, LayerBlend (*mode)(size_t) = everyMode) {
  Paint::PaintMesh doc = sampleWithoutLayers(Size);
  auto&            set = doc.textureSets[0];
  for(size_t i = 0; i < Layers; ++i) {
    auto& layer = set.layers.emplace_back();
    if(i % 3 == 1) {
      layer.addEffect(paintedMaterial(dev, exec, set.tileSizes.size(), Size, 0.1f * float(i), 0.05f));
    } else {
      auto fill      = std::make_unique<Paint::FillEffect>();
      fill->color[0] = Vec4{float(i) / float(Layers), 0.5f, 0.25f, 1};
      fill->color[3] = Vec4{0.2f, 0.2f, 0.2f, 1};
      layer.addEffect(std::move(fill));
      layer.channels[0].blend   = mode(i);
      layer.channels[0].opacity = 0.75f;
    }
  }
  return doc;
}

Paint::FillEffect& fillOf(Paint::PaintMesh& doc, size_t layer) {
  return static_cast<Paint::FillEffect&>(*doc.textureSets[0].layers[layer].effects.front());
}

class CompositeCacheTest : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      ctx  = std::make_unique<GpuContext>(dev());
      pool = std::make_unique<RenderTargetPool>();
      createSolidColors(dev(), ctx->attachmentFormats);
      worker = std::make_unique<PaintWorker>(*ctx, std::function<void()>{}, MaterialExec::BakeRequest{});
      exec   = std::make_unique<GpuExec>(*ctx);
      edited = std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, dir / "robot.dmat");
      other  = std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, dir / "other.dmat");
    }
    void TearDown() override {
      exec.reset();
      worker.reset();
      destroySolidColors();
      pool.reset();
      ctx.reset();
      GpuTest::TearDown();
    }

    // Composes set 0 for `item` with the edited layer `layer` (None: no layer named).
    std::vector<ChannelSet> compose(Paint::PaintMesh& doc, const std::shared_ptr<ItemStorage>& item, uint64_t layer,
                                    PreviewSet* previews = nullptr, PaintWorker* by = nullptr) {
      std::vector<ChannelSet> sets;
      for(size_t i = 0; i < doc.textureSets.size(); ++i)
        sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
      const Paint::EffectAddress at{0, layer, layer == Paint::EffectAddress::None ? layer : 0, 0};
      PaintWorker&               composer = by != nullptr ? *by : *worker;
      EXPECT_EQ(composer.composeLayers(doc, maps, item, sets, previews, {}, at, PaintWorker::ComposeDilation, true),
                PaintWorker::Done);
      return sets;
    }

    void expectEqual(const ChannelSet& a, const ChannelSet& b) { expectSameComposition(dev(), a, b); }

    TempDir                           dir;
    std::unique_ptr<GpuContext>       ctx;
    std::unique_ptr<RenderTargetPool> pool;
    std::unique_ptr<PaintWorker>      worker;
    std::unique_ptr<GpuExec>          exec;
    Paint::MeshMaps                   maps;
    std::shared_ptr<ItemStorage>      edited, other;
};

struct Case {
    const char* name;
    uint64_t    keptBelow; // the layer edited by the first composition
    uint64_t    editedNow; // the layer the second one names
    bool        resumes;   // whether the second starts from the kept composite
    std::function<void(Paint::PaintMesh&, ItemStorage&, GpuExec&)> change;
    LayerBlend (*modes)(size_t) = everyMode;
    bool underAbove             = false; // whether the second lays the kept result above over the edited layer
};

TEST_F(CompositeCacheTest, StartingBelowTheEditedLayerEqualsAFullComposition) {
  const uint64_t none    = Paint::EffectAddress::None;
  const Case     cases[] = {
          {"a stroke at the top", 0, 0, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 0).color[0] = Vec4{0.9f, 0.1f, 0.1f, 1};
       }},
          {"a stroke in the middle", 3, 3, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 3).color[0] = Vec4{0.1f, 0.9f, 0.1f, 1};
       }},
          {"a stroke at the bottom", Layers - 1, Layers - 1, false,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 6).color[0] = Vec4{0.1f, 0.1f, 0.9f, 1};
       }},
          {"the commit after a stroke, naming no layer", 0, none, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 0).color[3] = Vec4{0.7f, 0.7f, 0.7f, 1};
       }},
          {"a fill below the kept composite", 0, 0, false,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 2).color[0] = Vec4{0.3f, 0.3f, 0.9f, 1};
       }},
          {"a painting below the kept composite", 0, 0, false,
           [](Paint::PaintMesh& d, ItemStorage& item, GpuExec& exec) {
         auto& painted = static_cast<Paint::PaintMaterialEffect&>(*d.textureSets[0].layers[4].effects.front());
         exec.clear(painted.targets[0][0], {1, 1, 0, 1});
         // Every edit of the document happens in a write visit, which raises the revision.
         item.bumpRevision();
       }},
          {"a layer moved above the edited one", 0, 0, false,
           [](Paint::PaintMesh& d, ItemStorage& item, GpuExec&) {
         auto& layers = d.textureSets[0].layers;
         std::swap(layers[0], layers[1]);
         item.bumpRevision();
       }},
          {"a resize of the texture set", 0, 0, false,
           [](Paint::PaintMesh& d, ItemStorage& item, GpuExec&) {
         d.textureSets[0].format.width  = Size / 2;
         d.textureSets[0].format.height = Size / 2;
         item.bumpRevision();
       }},
          {"a stroke on a low layer", 5, 5, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 5).color[0] = Vec4{0.2f, 0.6f, 0.9f, 1};
       },
           keptApart, true},
          {"a painting on a low layer", 4, 4, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec& exec) {
         auto& painted = static_cast<Paint::PaintMaterialEffect&>(*d.textureSets[0].layers[4].effects.front());
         exec.clear(painted.targets[0][0], {0.9f, 0.2f, 0.4f, 0.7f});
         exec.clear(painted.targets[0][5], {0.1f, 0.1f, 0.1f, 0.3f});
       },
           keptApart, true},
          {"a stroke on the bottom layer", Layers - 1, Layers - 1, false,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 6).color[0] = Vec4{0.9f, 0.9f, 0.1f, 1};
       },
           keptApart, true},
          {"a fill above the edited layer", 5, 5, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 2).color[0] = Vec4{0.6f, 0.1f, 0.6f, 1};
       },
           keptApart, false},
          {"an opacity above the edited layer", 5, 5, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) { d.textureSets[0].layers[3].channels[0].opacity = 0.3f; },
           keptApart, false},
          {"a painting above the edited layer", 5, 5, false,
           [](Paint::PaintMesh& d, ItemStorage& item, GpuExec& exec) {
         auto& painted = static_cast<Paint::PaintMaterialEffect&>(*d.textureSets[0].layers[1].effects.front());
         exec.clear(painted.targets[0][0], {0.2f, 0.9f, 0.2f, 0.9f});
         item.bumpRevision();
       },
           keptApart, false},
          {"a subtraction above the edited layer", 5, 5, true,
           [](Paint::PaintMesh& d, ItemStorage&, GpuExec&) {
         fillOf(d, 5).color[0] = Vec4{0.2f, 0.6f, 0.9f, 1};
       },
           everyMode, false},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::PaintMesh doc   = layeredDocument(dev(), *exec, c.modes);
    const size_t     tiles = doc.textureSets[0].tileSizes.size();
    compose(doc, edited, c.keptBelow);
    EXPECT_EQ(worker->resumedRuns(), 0u);
    EXPECT_EQ(worker->runsUnderKeptAbove(), 0u);
    // The first composition under the layers above marks them, the second keeps their result.
    compose(doc, edited, c.keptBelow);
    EXPECT_EQ(worker->runsUnderKeptAbove(), 0u);
    c.change(doc, *edited, *exec);
    const auto again = compose(doc, edited, c.editedNow);
    EXPECT_EQ(worker->resumedRuns(), c.resumes ? tiles : 0u);
    EXPECT_EQ(worker->runsUnderKeptAbove(), c.underAbove ? tiles : 0u);
    // Another item empties the cache: a full composition of the same document.
    const auto full = compose(doc, other, c.editedNow);
    EXPECT_EQ(worker->resumedRuns(), 0u);
    expectEqual(again[0], full[0]);
  }
}

// Moves on two layers in turn: after the first on each, every composition starts from the kept
// composite below its layer, after the second it lays the kept result above over it, and each
// equals a full composition (by another worker, which leaves this one's entries alone).
TEST_F(CompositeCacheTest, MovesOnTwoLayersInTurnKeepBothLayersEntries) {
  Paint::PaintMesh doc     = layeredDocument(dev(), *exec, keptApart);
  const size_t     tiles   = doc.textureSets[0].tileSizes.size();
  const uint64_t   turns[] = {2, 5, 2, 5, 2, 5};
  PaintWorker      reference(*ctx, std::function<void()>{}, MaterialExec::BakeRequest{});
  for(size_t i = 0; i < std::size(turns); ++i) {
    SCOPED_TRACE("turn " + std::to_string(i));
    const auto again = compose(doc, edited, turns[i]);
    EXPECT_EQ(worker->resumedRuns(), i < 2 ? 0u : tiles);
    EXPECT_EQ(worker->runsUnderKeptAbove(), i < 4 ? 0u : tiles);
    const auto full = compose(doc, other, Paint::EffectAddress::None, nullptr, &reference);
    expectEqual(again[0], full[0]);
  }
}

TEST_F(CompositeCacheTest, OneCompositionIsOneSubmissionAndTheCoverageIsDrawnOnce) {
  Paint::PaintMesh doc = layeredDocument(dev(), *exec);
  compose(doc, edited, 0);
  EXPECT_EQ(maps.coverageCount(), doc.textureSets[0].tileSizes.size());
  const auto before = dev().counters();
  compose(doc, edited, 0);
  const auto after = dev().counters();
  EXPECT_EQ(after.fenceWaits - before.fenceWaits, 1u);
  EXPECT_EQ(maps.coverageCount(), doc.textureSets[0].tileSizes.size()) << "kept, not drawn again";
}

}
