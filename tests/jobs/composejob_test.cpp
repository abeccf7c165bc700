// Compose jobs over the real workspace and workers: what one run costs the render-target pool,
// sets no chunk uses, and what a compiler delivery does to the paint meshes and the result
// cache of the graphs it recompiled.

#include "compiler/resultcache.h"
#include "gpu/rendertargetpool.h"
#include "jobs/compillerworker.h"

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
    static constexpr Paint::EffectAddress Painted{0, 0, 0, 0};
};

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
  EXPECT_EQ(RenderTargetPool::entryCount() - before, 2 * std::size(Paint::PaintMaterialEffect::PaintableChannels));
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
