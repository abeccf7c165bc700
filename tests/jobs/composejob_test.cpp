// Compose jobs over the real workspace and workers: what one run costs the render-target pool,
// sets no chunk uses, and what a compiler delivery does to the paint meshes and the result
// cache of the graphs it recompiled.

#include "app/foundation/contenttypeid.h"
#include "compiler/resultcache.h"
#include "gpu/previewset.h"
#include "gpu/rendertargetpool.h"
#include "jobs/compillerworker.h"
#include "paint/brushexec.h"
#include "paint/stroke.h"

#include "composingfixture.h"
#include "workerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

size_t countOf(const LogCapture& log, const std::string& line) {
  const std::vector<std::string> lines = log.snapshot();
  return size_t(std::count(lines.begin(), lines.end(), line));
}

// Every texel of every channel of a composed set, read back.
std::vector<std::vector<uint8_t>> texelsOf(Tempest::Device& dev, const ChannelSet& set) {
  std::vector<std::vector<uint8_t>> all;
  for(size_t t = 0; t < set.size(); ++t)
    for(size_t k = 0; k < ChannelTargets::Count; ++k)
      all.push_back(set[t][k].isEmpty() ? std::vector<uint8_t>{} : dev.readTexels(set[t][k].texture()));
  return all;
}

class ComposeJobs : public Composing {
  protected:
    // The robot's first set gets a second node layer, calling "nodes/n.nmat".
    void addSecondGraph() {
      writeGraph("proj/nodes/n.nmat");
      ws->refreshProjects();
      loadRobot();
      const ProjectItem second = ws->resolveReference("proj:nodes/n.nmat");
      ASSERT_NE(second.storage(), nullptr);
      robot.visit<Paint::PaintMesh>(
          [&](Paint::PaintMesh& doc) {
            doc.textureSets[0].layers.emplace_back().addEffect(std::make_unique<Paint::NodeMaterialEffect>(second));
          },
          ProjectItem::Write);
    }

    // A cleared stroke target per tile of the robot's first set.
    std::vector<RenderTarget> strokeTargets() {
      std::vector<RenderTarget> strokes;
      for(int t = 0; t < 2; ++t)
        strokes.push_back(exec->makeCleared({32, 32}));
      return strokes;
    }
    // Posts the step `progress` of a stroke on the painted layer and waits until it is done (null
    // when nothing was posted); the progress moves on to a next step that changes a few texels.
    std::shared_ptr<BaseWorker::Job> step(const std::vector<RenderTarget>& strokes,
                                          PaintWorker::StrokeProgress&     progress) {
      auto job = PaintWorker::postCompose(robot, Painted, BrushSettings{}, strokes, true, exec.get(), &progress);
      if(job == nullptr || !pump([&] { return BaseWorker::Job::isDone(job); }))
        return nullptr;
      progress.from    = progress.to;
      progress.to      = progress.to + 1;
      progress.changed = {{4, 4, 2, 2}, {}};
      return job;
    }
    // A press's dabs, inside the first tile of the strokes: the first step of stroke `number`.
    PaintWorker::StrokeProgress pressDabs(std::vector<RenderTarget>& strokes, uint64_t number) {
      Paint::Stroke s;
      s.uvSpace  = 1;
      s.unit     = 1.f / 32.f;
      s.spacing  = 1;
      s.size     = 2;
      s.hardness = 0.5f;
      s.points   = {{0.45f, 0.5f, 0}, {0.5f, 0.45f, 0}};
      BrushExec                   dabs(*ctx);
      PaintWorker::StrokeProgress progress{number, 0, 1, {}};
      for(size_t t = 0; t < strokes.size(); ++t) {
        dabs.exec(strokes[t].attachment(), robot.content<Paint::PaintMesh>()->mesh, s, t, {}, 0);
        progress.changed.push_back(dabs.drawn());
      }
      return progress;
    }
    // The document loaded and the next stroke on the painted layer prepared (its pipelines
    // made on the worker first with `pipelinesAhead`), as an opening leaves them.
    void prepareFirstStroke(bool pipelinesAhead) {
      settle();
      if(pipelinesAhead) {
        auto job = PaintWorker::postStrokePipelines();
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
      }
      auto prepared = PaintWorker::prepareStroke(*exec, robot, Painted, BrushSettings{});
      ASSERT_NE(prepared, nullptr);
      ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(prepared); }));
    }
    static constexpr Paint::EffectAddress Painted{0, 0, 0, 0};
};

// What happens between opening the document and a stroke on its painted layer, as the editor
// asks for it, and what the stroke's first step then runs.
struct Preparation {
    const char* name;
    // The layer current in a composition before the last one (None: none before it).
    uint64_t before;
    // The fill under the painted layer changes after that composition.
    bool editBelow;
    // The layer current in the last composition: incremental when another was current before,
    // whole after the opening or an edit.
    uint64_t current;
    // The editor's preparation once the last composition is in: the stroke's blend and the
    // set composed with it.
    bool prepare;
    // Only the painted layer, which holds no image: without a stroke every channel of the
    // composition is one texel, with one an image.
    bool constant;
    // Tiles the first step recomposes within its region (0: the whole set).
    uint64_t regions;
    // The last composition prepares the stroke on its way, as the editor asks between strokes:
    // no preparation of its own follows it.
    bool carried = false;
    // The painted layer holds images on the first tile: an albedo of no opacity under a colour,
    // a roughness partly opaque.
    bool image = false;
};

constexpr uint64_t NoLayer = Paint::EffectAddress::None;

class StrokePreparation : public ComposeJobs, public ::testing::WithParamInterface<Preparation> {};

}

// The pool is aged at the start of every run, not per set, tile or pass.
TEST_F(ComposeJobs, EachRunAgesThePoolOnce) {
  settle();
  for(bool incremental : {false, true}) {
    SCOPED_TRACE(incremental);
    const uint64_t before = RenderTargetPool::ages();
    auto           job    = compose(incremental);
    ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
    EXPECT_EQ(RenderTargetPool::ages() - before, 1u);
  }

  const ProjectItem graph = ws->resolveReference("proj:nodes/m.nmat");
  const ProjectItem ball  = ws->resolveReference("std:meshes/shaderball.dmat");
  ASSERT_TRUE(pump([&] { return ball.content<Paint::PaintMesh>() != nullptr; }));
  const uint64_t before = RenderTargetPool::ages();
  auto           job    = PaintWorker::postMaterial(graph, nullptr);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  EXPECT_EQ(RenderTargetPool::ages() - before, 1u) << "the node-material job";
}

// The steps of one stroke make targets of the same sizes again: the pool keeps what the step
// before gave back (dropped, they would wait for the GPU while the next step made its own). The
// compose after the stroke ages it.
TEST_F(ComposeJobs, TheStepsOfAStrokeLeaveThePoolToTheNext) {
  settle();
  const std::vector<RenderTarget> strokes = strokeTargets();
  PaintWorker::StrokeProgress     progress{7, 0, 1, {{0, 0, 32, 32}, {0, 0, 32, 32}}};
  for(int i = 0; i < 3; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const uint64_t before = RenderTargetPool::ages();
    ASSERT_NE(step(strokes, progress), nullptr);
    EXPECT_EQ(RenderTargetPool::ages(), before);
  }
  const uint64_t before = RenderTargetPool::ages();
  auto           after  = PaintWorker::postCompose(robot, Painted, BrushSettings{}, {}, false, exec.get());
  ASSERT_NE(after, nullptr);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(after); }));
  EXPECT_EQ(RenderTargetPool::ages() - before, 1u) << "the compose after the stroke";
}

// Once a stroke has ended, the blend kept between its steps goes back to the pool at once, though
// the done jobs of its steps are still held (by the editor, a queue): drawing the stroke into the
// document then takes those targets instead of new ones beside them.
TEST_F(ComposeJobs, AnEndedStrokeGivesItsBlendBackWhileItsJobsAreHeld) {
  settle();
  const std::vector<RenderTarget>               strokes = strokeTargets();
  PaintWorker::StrokeProgress                   progress{8, 0, 1, {{0, 0, 32, 32}, {0, 0, 32, 32}}};
  std::vector<std::shared_ptr<BaseWorker::Job>> steps;
  for(int i = 0; i < 2; ++i) {
    steps.push_back(step(strokes, progress));
    ASSERT_NE(steps.back(), nullptr);
  }
  const size_t before = RenderTargetPool::entryCount();
  PaintWorker::releaseStrokeBlend();
  // A target per painted channel of each of the set's two tiles.
  EXPECT_EQ(RenderTargetPool::entryCount() - before, 2 * std::size(TextureChannel::Paintable));
}

TEST_F(ComposeJobs, ASetNoChunkUsesIsDeliveredWithoutRows) {
  loadRobot();
  robot.visit<Paint::PaintMesh>(
      [&](Paint::PaintMesh& doc) {
        auto& unused         = doc.textureSets.emplace_back();
        unused.format.width  = 32;
        unused.format.height = 32;
        unused.tileSizes     = {{0, 0}};
        ASSERT_EQ(unused.used, 0);
      },
      ProjectItem::Write);
  auto job = compose(false);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job) && !composed().empty(); }));
  ASSERT_EQ(composed().size(), 3u) << "an entry per texture set";
  EXPECT_EQ(composed()[0]->size(), 2u);
  EXPECT_EQ(composed()[1]->size(), 1u);
  EXPECT_EQ(composed()[2]->size(), 0u) << "no chunk uses the third set";
}

// Both graphs reach the UI thread in one delivery: the mesh that uses them is composed once.
TEST_F(ComposeJobs, AMeshUsingTwoRecompiledGraphsIsComposedOnce) {
  addSecondGraph();
  const ProjectItem graphs[2] = {ws->resolveReference("proj:nodes/m.nmat"), ws->resolveReference("proj:nodes/n.nmat")};
  settle();
  for(const auto& g : graphs)
    ASSERT_NE(g.content<Designer::MaterialBytecode>(), nullptr);

  LogCapture                       log;
  std::shared_ptr<BaseWorker::Job> compiles[2];
  for(int i = 0; i < 2; ++i) {
    graphs[i].storageRef().bumpRevision();
    compiles[i] = CompillerWorker::post(graphs[i].storage());
  }
  // A job counts as done once its result is queued: one poll then finds both.
  ASSERT_TRUE(TestEnv::eventually(
      [&] { return BaseWorker::Job::isDone(compiles[0]) && BaseWorker::Job::isDone(compiles[1]); }));
  ws->poll();
  for(const auto& g : graphs)
    ASSERT_NE(g.content<Designer::MaterialBytecode>(), nullptr) << "both arrived in one delivery";

  ASSERT_TRUE(pump([&] { return logged(log, "full composing: robot.dmat - OK"); }));
  // A second compose would have been queued by that same delivery, ahead of this marker.
  auto marker = workers->worker(BackgroundWorkers::Painter)
                    .postJob(new TestJob(-1, std::make_shared<TestJob::Counters>(), [](BaseWorker::Result& r) {
                      r.content.status.store(ItemContent::NothingToDeliver);
                    }));
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(marker); }));
  ws->poll();
  EXPECT_EQ(countOf(log, "full composing: robot.dmat"), 1u);
}

TEST_F(ComposeJobs, ARecompiledGraphLosesItsCachedResults) {
  settle();
  ResultCache* cache = ResultCache::instance();
  ASSERT_NE(cache, nullptr);
  cache->setCurrentItem(robot);
  auto job = compose(false);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  ASSERT_GT(cache->size(), 0u) << "the node layer's call is kept for the next compose";

  // The recompose the delivery queues must not refill the cache before we look.
  Gate       gate;
  const auto held  = holdWorker(workers->worker(BackgroundWorkers::Painter), gate);
  const auto graph = ws->resolveReference("proj:nodes/m.nmat");
  graph.storageRef().bumpRevision();
  ASSERT_TRUE(pump([&] { return graph.content<Designer::MaterialBytecode>() != nullptr; }));
  EXPECT_EQ(cache->size(), 0u);
  LogCapture log;
  gate.release();
  ASSERT_TRUE(pump([&] { return logged(log, "full composing: robot.dmat - OK"); }));
  EXPECT_GT(cache->size(), 0u) << "the recompose computed the call again";
}

// Nothing is posted for a mesh that is not loaded yet; a stroke on an effect that is not painted
// (here the fill layer) composes the set alone, like a post without strokes, and merges with it.
TEST_F(ComposeJobs, StrokesOnlyReachPaintedEffects) {
  EXPECT_EQ(compose(false), nullptr) << "the mesh is not loaded";
  loadRobot();
  std::vector<RenderTarget> strokes;
  for(int t = 0; t < 2; ++t)
    strokes.push_back(exec->makeCleared({32, 32}));
  const auto post = [&](uint64_t layer, const std::vector<RenderTarget>& with) {
    const Paint::EffectAddress at{0, layer, layer == Paint::EffectAddress::None ? layer : 0, 0};
    return PaintWorker::postCompose(robot, at, BrushSettings{}, with, false, exec.get());
  };

  Gate       gate;
  const auto held  = holdWorker(workers->worker(BackgroundWorkers::Painter), gate);
  const auto plain = post(Paint::EffectAddress::None, {});
  EXPECT_EQ(post(1, strokes), plain) << "the fill layer";
  EXPECT_NE(post(0, strokes), plain) << "the painted material";
  gate.release();
  EXPECT_TRUE(pump([&] { return BaseWorker::Job::isDone(plain); }));
}

// A composition asked for while a layer is current keeps what lies below that layer, and the
// stroke's blend is made before the press: the first step of a stroke on that layer then blends
// and composes only the texels it drew, and delivers what a stroke composed whole does.
TEST_P(StrokePreparation, TheFirstStepComposesOnlyWhatItDrew) {
  const Preparation& c = GetParam();
  settle();
  const auto wait = [&](const std::shared_ptr<BaseWorker::Job>& job) {
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
    ws->poll();
  };
  if(c.constant)
    robot.visit<Paint::PaintMesh>([](Paint::PaintMesh& doc) { doc.textureSets[0].layers.resize(1); },
                                  ProjectItem::Write);
  if(c.image)
    robot.visit<Paint::PaintMesh>(
        [&](Paint::PaintMesh& doc) {
          auto& effect     = static_cast<Paint::PaintMaterialEffect&>(*doc.findEffect(Painted));
          effect.targets   = ChannelSet(2, PixelFormat{32, 32, 8, 0, false});
          const auto image = [&](const std::array<float, 4>& colour) {
            RenderTarget t(dev(), Tempest::TextureFormat::RGBA8, 32, 32);
            exec->clear(t, colour);
            return t;
          };
          effect.targets[0].set(TextureChannel::Albedo, image({0.5f, 0.2f, 0.1f, 0.f}));
          effect.targets[0].set(TextureChannel::Roughness, image({0.3f, 0.6f, 0.9f, 0.6f}));
        },
        ProjectItem::Write);
  BrushSettings brush;
  brush.colors[0]      = Vec4{0.9f, 0.1f, 0.2f, 1};
  constexpr auto None  = NoLayer;
  const auto     layer = [](uint64_t l) { return Paint::EffectAddress{0, l, l == None ? None : 0, 0}; };
  if(c.before != None)
    wait(PaintWorker::postCompose(robot, layer(c.before), brush, {}, false, exec.get()));
  if(c.editBelow)
    robot.visit<Paint::PaintMesh>(
        [](Paint::PaintMesh& doc) { doc.textureSets[0].layers[1].channels[0].opacity = 0.5f; }, ProjectItem::Write);
  const bool madeCurrent = c.before != None && !c.editBelow;
  wait(PaintWorker::postCompose(robot, layer(c.current), brush, {}, madeCurrent, exec.get(), nullptr, c.carried));
  if(c.carried) {
    EXPECT_EQ(PaintWorker::prepareStroke(*exec, robot, Painted, brush), nullptr) << "prepared after the composition";
  }
  if(c.prepare) {
    wait(PaintWorker::prepareStroke(*exec, robot, Painted, brush));
    EXPECT_EQ(PaintWorker::prepareStroke(*exec, robot, Painted, brush), nullptr) << "prepared twice";
  }
  const auto before = texelsOf(dev(), *composed()[0]);

  // The press clears the stroke targets; its dabs land inside the first tile.
  std::vector<RenderTarget>   strokes  = strokeTargets();
  PaintWorker::StrokeProgress progress = pressDabs(strokes, 31);
  ASSERT_FALSE(progress.changed[0].isEmpty());
  ASSERT_TRUE(progress.changed[1].isEmpty());

  const uint64_t blendPasses = exec->passes();
  auto           first       = PaintWorker::postCompose(robot, Painted, brush, strokes, true, exec.get(), &progress);
  const uint64_t blended     = exec->passes() - blendPasses;
  wait(first);
  const auto& worker = *PaintWorker::instance();
  EXPECT_EQ(worker.regionRuns(), c.regions);
  // Whole or within its region, a step leaves the layer thumbnails to the stroke's end.
  EXPECT_EQ(first->outputFor(contentTypeId<PreviewSet>()), nullptr) << "the step made layer thumbnails";
  // Prepared, the blend is drawn again only within the first tile's rectangle, once per
  // channel the brush paints.
  const uint64_t painted = std::size(TextureChannel::Paintable);
  if(c.prepare || c.carried) {
    EXPECT_EQ(blended, painted);
  } else {
    EXPECT_GT(blended, painted);
  }
  const auto shown = texelsOf(dev(), *composed()[0]);

  // The same stroke blended and composed whole, with nothing kept.
  PaintWorker::releaseStrokeBlend();
  wait(PaintWorker::postCompose(robot, Painted, brush, strokes, true, exec.get()));
  // The tile the stroke drew on as the whole composition of the stroke has it; the other as the
  // document's composition had it when the step continued that, else as the whole composition
  // (which makes it from the blend's images, of the tile's size where the document's channels
  // may be smaller).
  const auto whole = texelsOf(dev(), *composed()[0]);
  const auto tile  = [](const auto& all, size_t t) {
    return std::vector(all.begin() + ptrdiff_t(t * ChannelTargets::Count),
                        all.begin() + ptrdiff_t((t + 1) * ChannelTargets::Count));
  };
  EXPECT_TRUE(tile(shown, 0) == tile(whole, 0)) << "the tile drawn on differs from a whole composition";
  const bool continuedTheDocument = !c.prepare && !c.carried && c.current != NoLayer;
  EXPECT_TRUE(tile(shown, 1) == tile(continuedTheDocument ? before : whole, 1)) << "the tile not drawn on changed";
}

// With the stroke pipelines made on the worker when the document opened, neither the press's
// dabs and blend on the window's thread nor the first step on the worker make a pipeline; without
// them both do (which keeps this check from passing by itself).
namespace {
// Whether the stroke pipelines were made ahead; each case starts with fresh pipelines.
class StrokePipelines : public ComposeJobs, public ::testing::WithParamInterface<bool> {};
}

TEST_P(StrokePipelines, AStrokeStartsWithoutMakingAny) {
  const bool ahead = GetParam();
  prepareFirstStroke(ahead);
  if(HasFatalFailure())
    return;
  const uint64_t before = dev().counters().pipelinesBuilt;

  std::vector<RenderTarget>   strokes  = strokeTargets();
  PaintWorker::StrokeProgress progress = pressDabs(strokes, 41);
  ASSERT_NE(step(strokes, progress), nullptr);
  ASSERT_EQ(PaintWorker::instance()->regionRuns(), 1u) << "the first step composed more than it drew";
  if(ahead) {
    EXPECT_EQ(dev().counters().pipelinesBuilt, before);
  } else {
    EXPECT_GT(dev().counters().pipelinesBuilt, before);
  }
  PaintWorker::releaseStrokeBlend();
}

// A press that comes while the next stroke's preparation still waits in the worker's queue does
// not wait for it: the preparation ends without running, and the first step delivers what the
// stroke composed whole does.
TEST_F(ComposeJobs, AFirstStepTakesThePlaceOfAQueuedPreparation) {
  settle();
  BrushSettings brush;
  brush.colors[0] = Vec4{0.2f, 0.7f, 0.1f, 1};
  auto plain      = PaintWorker::postCompose(robot, Painted, brush, {}, false, exec.get());
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(plain); }));
  ws->poll();

  LogCapture                  log;
  Gate                        gate;
  const auto                  held     = holdWorker(workers->worker(BackgroundWorkers::Painter), gate);
  auto                        prepared = PaintWorker::prepareStroke(*exec, robot, Painted, brush);
  std::vector<RenderTarget>   strokes  = strokeTargets();
  PaintWorker::StrokeProgress progress = pressDabs(strokes, 51);
  auto first = PaintWorker::postCompose(robot, Painted, brush, strokes, true, exec.get(), &progress);
  ASSERT_NE(prepared, nullptr);
  EXPECT_TRUE(BaseWorker::Job::isDone(prepared)) << "the step waits behind the preparation";
  gate.release();
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(first); }));
  ws->poll();
  EXPECT_EQ(countOf(log, "preparing a stroke: robot.dmat"), 0u);
  const auto shown = texelsOf(dev(), *composed()[0]);

  PaintWorker::releaseStrokeBlend();
  auto whole = PaintWorker::postCompose(robot, Painted, brush, strokes, true, exec.get());
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(whole); }));
  ws->poll();
  const auto all = texelsOf(dev(), *composed()[0]);
  EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + ChannelTargets::Count, all.begin()))
      << "the tile drawn on differs from a whole composition";
}

// A composition that prepares the next stroke on its way delivers like any other: a post that
// follows it while it waits in the queue does not take it out as it takes out a preparation.
TEST_F(ComposeJobs, ACompositionThatPreparesIsNotWithdrawn) {
  settle();
  LogCapture    log;
  Gate          gate;
  BrushSettings brush;
  const auto    held     = holdWorker(workers->worker(BackgroundWorkers::Painter), gate);
  auto          carrying = PaintWorker::postCompose(robot, Painted, brush, {}, false, exec.get(), nullptr, true);
  auto          next     = PaintWorker::postCompose(robot, Painted, brush, {}, true, exec.get());
  ASSERT_NE(carrying, nullptr);
  EXPECT_FALSE(BaseWorker::Job::isDone(carrying)) << "the composition was taken out of the queue";
  gate.release();
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(carrying) && BaseWorker::Job::isDone(next); }));
  EXPECT_EQ(countOf(log, "full composing: robot.dmat - OK"), 1u);
  EXPECT_NE(carrying->outputFor(contentTypeId<PreviewSet>()), nullptr) << "its thumbnails were not made";
}

INSTANTIATE_TEST_SUITE_P(Ahead, StrokePipelines, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "made_ahead" : "made_at_first_use");
});

// The software device compiles a program for each state it first draws in. With the stroke
// rehearsed on the painted effect once the pipelines are made and the next stroke prepared, as
// the editor asks when the window rests after an open, the first steps of a stroke (its blend
// with the effect's images, its regions composed, dilated and widened on the worker) draw in no
// state not drawn before; without the rehearsal they do (which keeps this check from passing by
// itself).
namespace {
// Whether the stroke was rehearsed; each case starts with a context that has drawn nothing.
class StrokeRehearsal : public ComposeJobs, public ::testing::WithParamInterface<bool> {};
}

TEST_P(StrokeRehearsal, LeavesTheFirstStepsNoStateToDrawFirst) {
  const bool rehearsed = GetParam();
  ctx->drawStates.startRecording();
  prepareFirstStroke(true);
  if(HasFatalFailure())
    return;
  if(rehearsed) {
    auto job = PaintWorker::rehearseStroke(*exec, robot, Painted);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  }
  // The press's dabs are the canvases' to rehearse.
  std::vector<RenderTarget>   strokes  = strokeTargets();
  PaintWorker::StrokeProgress progress = pressDabs(strokes, 61);
  const uint64_t              before   = ctx->drawStates.count();

  ASSERT_NE(step(strokes, progress), nullptr);
  ASSERT_EQ(PaintWorker::instance()->regionRuns(), 1u) << "the first step composed more than it drew";
  ASSERT_NE(step(strokes, progress), nullptr);
  if(rehearsed) {
    EXPECT_EQ(ctx->drawStates.count(), before);
  } else {
    EXPECT_GT(ctx->drawStates.count(), before);
  }
  PaintWorker::releaseStrokeBlend();
}

INSTANTIATE_TEST_SUITE_P(Rehearsal, StrokeRehearsal, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "rehearsed" : "not_rehearsed");
});

INSTANTIATE_TEST_SUITE_P(
    Events, StrokePreparation,
    ::testing::Values(Preparation{"document_opened", NoLayer, false, 0, true, false, 1},
                      Preparation{"layer_made_current", 1, false, 0, true, false, 1},
                      Preparation{"edit_below", 0, true, 0, true, false, 1},
                      Preparation{"constant_document", NoLayer, false, 0, true, true, 1},
                      // Prepared by the composition itself, delivered as any other.
                      Preparation{"carried_by_the_composition", NoLayer, false, 0, false, false, 1, true},
                      Preparation{"carried_after_an_edit_below", 0, true, 0, false, false, 1, true},
                      Preparation{"carried_constant_document", NoLayer, false, 0, false, true, 1, true},
                      Preparation{"painted_images", NoLayer, false, 0, true, false, 1, false, true},
                      Preparation{"carried_painted_images", NoLayer, false, 0, false, false, 1, true, true},
                      // Without the preparation: the composite below kept and the blend made at
                      // the press, whose images the document's composition does not fit.
                      Preparation{"not_prepared", NoLayer, false, 0, false, false, 0},
                      Preparation{"constant_not_prepared", NoLayer, false, 0, false, true, 0},
                      // Nothing kept below the painted layer: the first step composes the set.
                      Preparation{"no_layer_current", NoLayer, false, NoLayer, false, false, 0}),
    [](const ::testing::TestParamInfo<Preparation>& info) { return std::string(info.param.name); });
