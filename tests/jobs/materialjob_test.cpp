// Node-material jobs over the real workspace and workers: what they wait for (the preview
// mesh, its baked maps), the texture set they run on, and what a failure leaves in the graph.

#include "designer/funcnode.h"
#include "designer/funcreturn.h"
#include "designer/meshmapnode.h"
#include "designer/pbroutnode.h"
#include "jobs/compillerworker.h"
#include "paint/meshmaps.h"
#include "platform/gfx/faultinjection.h"

#include "composingfixture.h"
#include "workerfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MaterialJobs : public Composing {
  protected:
    void SetUp() override {
      Composing::SetUp();
      if(IsSkipped())
        return;
      graph = ws->resolveReference("proj:nodes/m.nmat");
      ball  = ws->resolveReference("std:meshes/shaderball.dmat");
      ASSERT_NE(ball.storage(), nullptr);
    }

    void saveGraph(const Designer::NodeGraph& g) {
      Tempest::WFile out(dir / "proj/nodes/m.nmat");
      g.save(out);
    }
    // The graph loaded and compiled, the preview mesh loaded.
    void ready() {
      ASSERT_TRUE(pump([&] {
        const bool compiled =
            graph.content<Designer::NodeGraph>() != nullptr && graph.content<Designer::MaterialBytecode>() != nullptr;
        return ball.content<Paint::PaintMesh>() != nullptr && compiled;
      }));
    }
    // Every load request posted so far has been run: waiting for content posts a request at
    // each look, and one left queued would load an item the test has just unloaded. The loader
    // runs requests in posting order, so a new item loaded means the earlier ones are done.
    void drainLoader() {
      const std::string name = "images/marker" + std::to_string(markers++) + ".png";
      writePng("proj/" + name);
      ws->refreshProjects();
      const ProjectItem marker = ws->resolveReference("proj:" + name);
      ASSERT_TRUE(pump([&] { return marker.content<Tempest::Texture2d>() != nullptr; }));
    }
    std::shared_ptr<BaseWorker::Job> runToTheEnd() {
      auto job = PaintWorker::postMaterial(graph, nullptr);
      EXPECT_NE(job, nullptr);
      EXPECT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
      ws->poll();
      return job;
    }
    const RenderTarget* ballMap(size_t set, uint8_t kind) {
      const RenderTarget* found = nullptr;
      ball.visitPaintMesh([&](Paint::PaintMesh&, Paint::MeshMaps& maps) { found = maps.find(set, 0, kind); });
      return found;
    }

    ProjectItem graph;
    ProjectItem ball;
    int         markers = 0;
};

}

TEST(PreviewTextureSet, FirstSetWithATileElseTheLast) {
  struct Case {
      const char*         name;
      std::vector<size_t> tiles; // per set
      int64_t             chosen;
  };
  const Case cases[] = {
      {"the first set has tiles", {2, 1}, 0},
      {"the first set has none", {0, 1, 3}, 1},
      {"no set has any", {0, 0, 0}, 2},
      {"no sets", {}, -1},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::PaintMesh mesh;
    for(size_t n : c.tiles)
      mesh.textureSets.emplace_back().tileSizes.resize(n);
    EXPECT_EQ(PaintWorker::previewTextureSet(mesh), c.chosen);
  }
}

// The graph reads the ambient occlusion of the preview mesh, whose first set has no UV tile:
// the job asks the baker for the second set's map, waits for it, then succeeds.
TEST_F(MaterialJobs, WaitsForTheBakeOfTheFirstSetWithATile) {
  {
    Designer::NodeGraph g; // the material output alone
    auto                ambient  = std::make_unique<Designer::MeshAmbientNode>();
    const auto*         producer = ambient.get();
    g.addNode(std::move(ambient));
    ASSERT_TRUE(g.addConnection(producer, 0, g.nodes.front().get(), 0));
    saveGraph(g);
  }
  ready();
  ball.visit<Paint::PaintMesh>([](Paint::PaintMesh& doc) { doc.textureSets[0].tileSizes.clear(); }, ProjectItem::Write);
  ASSERT_EQ(ballMap(1, Paint::MeshMaps::Ambient), nullptr);

  LogCapture log;
  auto       job = runToTheEnd();
  EXPECT_TRUE(logged(log, "node composing - wait for baker"));
  EXPECT_TRUE(logged(log, "node composing - OK")) << allLines(log);
  EXPECT_NE(ballMap(1, Paint::MeshMaps::Ambient), nullptr) << "baked for the set the job runs on";
  EXPECT_EQ(ballMap(0, Paint::MeshMaps::Ambient), nullptr);
  EXPECT_NE(job->outputFor(contentTypeId<ChannelSet>()), nullptr);
}

TEST_F(MaterialJobs, APreviewMeshNotLoadedYetMakesTheJobTryAgain) {
  ready();
  drainLoader();
  ball.storageRef().restore();
  ASSERT_NE(ball.storageRef().status(), ItemContent::PaintMeshLoaded);

  LogCapture log;
  runToTheEnd();
  EXPECT_TRUE(logged(log, "node composing - TryAgain"));
  EXPECT_TRUE(logged(log, "node composing - OK"));
  EXPECT_EQ(ball.storageRef().status(), ItemContent::PaintMeshLoaded) << "the job's visit asked for the load";
  EXPECT_NE(graph.materialPreview(), nullptr);
}

TEST_F(MaterialJobs, PostsForOneItemAndNodeShareTheQueuedJob) {
  ready();
  Gate       gate;
  const auto held  = holdWorker(workers->worker(BackgroundWorkers::Painter), gate);
  const int  node  = 0;
  const auto first = PaintWorker::postMaterial(graph, &node);
  EXPECT_EQ(PaintWorker::postMaterial(graph, &node), first);
  EXPECT_NE(PaintWorker::postMaterial(graph, nullptr), first) << "another node";
  gate.release();
  EXPECT_TRUE(pump([&] { return BaseWorker::Job::isDone(first); }));
}

// A graph that can never compile ends the job with "Discard" rather than leaving it parked,
// and the graph stays loaded.
TEST_F(MaterialJobs, AGraphThatFailsToCompileIsDiscarded) {
  {
    Designer::NodeGraph g;
    addFeedbackLoop(g);
    saveGraph(g);
  }
  ASSERT_TRUE(pump([&] { return graph.content<Designer::NodeGraph>() != nullptr; }));
  LogCapture log;
  runToTheEnd();
  EXPECT_TRUE(logged(log, "node composing - Discard"));
  EXPECT_EQ(graph.storageRef().status(), ItemContent::GraphLoaded);
}

// The GPU runs out of memory during the run: the job ends, and the graph item, which the
// editor must still be able to save, does not turn failed.
TEST_F(MaterialJobs, RunningOutOfGpuMemoryLeavesTheGraphAsItWas) {
  ready();
  // No load may be under way while allocations fail.
  drainLoader();
  LogCapture log;
  Tempest::injectAllocationFailures(dev(), 8);
  runToTheEnd();
  Tempest::injectAllocationFailures(dev(), 0);
  EXPECT_FALSE(logged(log, "node composing - OK")) << "no allocation failed";
  EXPECT_EQ(graph.storageRef().status(), ItemContent::GraphLoaded);

  // The next job, with memory back, succeeds.
  runToTheEnd();
  EXPECT_TRUE(logged(log, "node composing - OK")) << allLines(log);
}

// Two functions that call each other (a calls b, b calls a) and the material calling a, all
// three open: the cycle is found by the compiles of a and b and reported once as an error;
// every preview job ends, and then the workers stay idle: nothing bounces between the graphs.
// Once the workspace goes, the two items go too.
TEST_F(MaterialJobs, GraphsThatCallEachOtherFailOnceAndLeaveTheWorkersIdle) {
  writeGraph("proj/nodes/a.nfn");
  writeGraph("proj/nodes/b.nfn");
  ws->refreshProjects();
  ProjectItem a = ws->resolveReference("proj:nodes/a.nfn");
  ProjectItem b = ws->resolveReference("proj:nodes/b.nfn");
  ASSERT_NE(a.storage(), nullptr);
  ASSERT_NE(b.storage(), nullptr);
  const auto write = [&](const char* rel, const ProjectItem& callee, bool function) {
    Designer::NodeGraph g;
    if(function) {
      g.nodes.clear();
      g.addNode(std::make_unique<Designer::FuncReturn>());
    }
    auto        call = std::make_unique<Designer::FuncNode>(callee);
    const auto* from = call.get();
    g.addNode(std::move(call));
    ASSERT_TRUE(g.addConnection(from, 0, g.nodes.front().get(), 0));
    Tempest::WFile out(dir / rel);
    g.save(out);
  };
  write("proj/nodes/a.nfn", b, true);
  write("proj/nodes/b.nfn", a, true);
  write("proj/nodes/m.nmat", a, false);
  ASSERT_TRUE(pump([&] { return ball.content<Paint::PaintMesh>() != nullptr; }));

  LogCapture                       log;
  std::shared_ptr<BaseWorker::Job> jobs[] = {PaintWorker::postMaterialFor(a), PaintWorker::postMaterialFor(b),
                                             PaintWorker::postMaterialFor(graph)};
  ASSERT_TRUE(pump([&] {
    return std::all_of(std::begin(jobs), std::end(jobs), [](const auto& j) { return BaseWorker::Job::isDone(j); });
  })) << allLines(log);
  BaseWorker& compiler = workers->worker(BackgroundWorkers::Compiler);
  BaseWorker& painter  = workers->worker(BackgroundWorkers::Painter);
  ASSERT_TRUE(pump([&] { return compiler.queuedJobs() == 0 && painter.queuedJobs() == 0; })) << allLines(log);

  const auto count = [&](const std::string& start) {
    const auto lines = log.snapshot();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  const auto     runs      = count("node composing: ");
  const uint32_t delivered = CompillerWorker::generation();
  // Each job runs again at each delivery of the loader and compiler until it ends: a few
  // times each, not without end.
  EXPECT_LE(runs, 30) << allLines(log);
  EXPECT_TRUE(a.storageRef().inCallCycle());
  EXPECT_TRUE(b.storageRef().inCallCycle());
  EXPECT_FALSE(graph.storageRef().compileFailed()) << "the material itself compiles; its call fails when run";
  EXPECT_FALSE(logged(log, "node composing - OK")) << "no call into the cycle can run";
  const auto cycleErrors = [&] {
    const auto lines = log.errorSnapshot();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("recursive node-graph detected: ", 0) == 0; });
  };
  const auto reported = cycleErrors();
  // One line for the cycle of a and b, whichever found it first and however often the files
  // written above were read.
  EXPECT_EQ(reported, 1) << allLines(log);

  // A few hundred more polls, as the window's frames make them: nothing more is posted.
  int polls = 0;
  ASSERT_TRUE(pump([&] { return ++polls >= 300; }));
  EXPECT_EQ(count("node composing: "), runs) << allLines(log);
  EXPECT_EQ(CompillerWorker::generation(), delivered);
  EXPECT_EQ(compiler.queuedJobs(), 0u);
  EXPECT_EQ(painter.queuedJobs(), 0u);

  EXPECT_EQ(cycleErrors(), reported);

  // Once the workspace goes, the graphs that call each other keep neither their items nor
  // the GPU objects those hold alive.
  const std::weak_ptr<ItemStorage> left[] = {a.storage(), b.storage()};
  a = b = ProjectItem();
  for(auto& job : jobs)
    job.reset();
  exec.reset();
  ws.reset();
  for(const auto& item : left)
    EXPECT_TRUE(item.expired());
}
