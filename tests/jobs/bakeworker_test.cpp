/*
 * Drives a real BakeWorker on the test device over a small painted mesh and checks what comes of a
 * bake request: log lines, the status other threads see, repaint calls and the finished map. A
 * posted request runs on the worker's thread, and its map can be found in the item's MeshMaps
 * table once the test thread has called deliverResults. So most of these tests load the mesh,
 * bake, and then look the map up by set, tile and kind. One posts before the mesh is loaded, and
 * another lets a material executor post the bake.
 */
#include "jobs/bakeworker.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/spinrwlock.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "compiler/materialexec.h"
#include "designer/meshmapnode.h"
#include "designer/pbroutnode.h"
#include "jobs/assetloader.h"
#include "paint/meshmaps.h"
#include "paint/paintmesh.h"
#include "tests/app/countingworkers.h"
#include "tests/app/tempdir.h"
#include "tests/app/workspacefixture.h"
#include "tests/compiler/materialexecfixture.h"
#include "tests/gpu/execfixture.h"
#include "tests/paint/meshfixture.h"

#include "tests/eventually.h"
#include "tests/textshape.h"
#include "workerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Paint::MeshMaps;

// A project "proj" holding "meshes/robot.dmat", the real workspace and item store over it
// (whose own workers only count), a loader and the baker under test on the test device.
class Baking : public ZorvaTest::GpuExecTest {
  protected:
    void SetUp() override {
      GpuExecTest::SetUp();
      // A skip raised in the base set-up does not leave this function by itself, so it returns
      // here before ctx or the device is used.
      if(IsSkipped())
        return;
      // The mesh has to be on disk before the project is opened and the reference to it resolved
      // further down.
      writeRobot(64);
      settings = std::make_unique<Settings>(dir / "settings.json");
      auto w   = std::make_unique<CountingWorkers>();
      counting = w.get();
      ws       = std::make_unique<Workspace>(dir.project("std"), std::move(w));
      ASSERT_TRUE(ws->openProject(dir.project("proj")));
      loader = std::make_unique<AssetLoader>(*ctx, [this] { ++loaderAnnounced; });
      // Parked jobs wait for a delivery of any of the three producers, which must all exist.
      compiler = std::make_unique<ScriptedWorker>(BackgroundWorkers::Compiler);
      baker    = std::make_unique<BakeWorker>(
          *ctx, [this] { ++bakerAnnounced; },
          [this] {
            ++repaints;
            if(failRepaint)
              throw std::runtime_error("no window");
          });
      robot = ws->resolveReference("proj:meshes/robot.dmat");
      ASSERT_NE(robot.storage(), nullptr);
    }
    // Goes in the reverse order of SetUp: the loader and the baker use ctx and call back into this
    // fixture, so they end before the base class tears down. After a skipped SetUp the pointers
    // are null and reset does nothing.
    void TearDown() override {
      baker.reset();
      compiler.reset();
      loader.reset();
      ws.reset();
      GpuExecTest::TearDown();
    }

    // The sample mesh (material 0 with tiles (0, 0) and (1, 0), material 1 with one) with
    // every texture set `size` pixels square.
    void writeRobot(int32_t size) {
      Paint::PaintMesh doc(MeshFixture::sample());
      for(auto& set : doc.textureSets) {
        set.format.width  = size;
        set.format.height = size;
      }
      doc.save(dir.write("proj/meshes/robot.dmat"), &dev());
    }

    std::shared_ptr<ItemStorage> item() const { return robot.storage(); }

    // Goes through the real loader, since the workspace's own workers leave the item unloaded. The
    // count is taken before the post, so an earlier announcement cannot end the wait too soon. A
    // failed ASSERT leaves this helper but not the test that called it.
    void load() {
      const int before = loaderAnnounced.load();
      AssetLoader::post(item());
      ASSERT_TRUE(TestEnv::eventually([&] { return loaderAnnounced.load() > before; }));
      loader->deliverResults();
      ASSERT_EQ(item()->status(), ItemContent::PaintMeshLoaded);
    }

    // Posts the bake, waits for it to end and delivers what it produced.
    std::shared_ptr<BaseWorker::Job> bake(uint64_t set, uint64_t tile, uint8_t kind) {
      // Uses EXPECT because ASSERT needs a function that returns void. The delivered count goes to
      // the field, which thus speaks of the latest bake() alone.
      auto job = BakeWorker::post(item(), set, tile, kind);
      EXPECT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); }));
      delivered = baker->deliverResults();
      return job;
    }

    // The pointer leads into the item's own table and outlives the visit, so it is good until that
    // map is replaced. Null means no such map, or a visit that did not call the lambda.
    const RenderTarget* mapOf(uint64_t set, uint64_t tile, uint8_t kind) {
      const RenderTarget* found = nullptr;
      robot.visitPaintMesh([&](Paint::PaintMesh&, Paint::MeshMaps& maps) { found = maps.find(set, tile, kind); });
      return found;
    }

    // An empty weak pointer counts as expired. A running bake of set 0, tile 0 still differs from
    // idle by its kind and item.
    static bool idle(const BakeWorker::Status& s) {
      return s.kind == Paint::MeshMaps::None && s.item.expired() && s.set == 0 && s.tile == 0;
    }

    TempDir                         dir;
    std::unique_ptr<Settings>       settings;
    CountingWorkers*                counting = nullptr;
    std::unique_ptr<Workspace>      ws;
    std::unique_ptr<AssetLoader>    loader;
    std::unique_ptr<ScriptedWorker> compiler;
    std::unique_ptr<BakeWorker>     baker;
    ProjectItem                     robot;
    std::atomic<int>                loaderAnnounced{0};
    std::atomic<int>                bakerAnnounced{0};
    std::atomic<int>                repaints{0};
    std::atomic<bool>               failRepaint{false};
    int64_t                         delivered = 0;
};

}

TEST_F(Baking, AmbientBakeIsLoggedPublishedAndDelivered) {
  load();
  EXPECT_TRUE(idle(baker->status()));

  // Watch the status from another thread while the bake runs.
  std::atomic<bool>               watching{true};
  // Written by the watcher alone and read after join, so it needs no lock.
  std::vector<BakeWorker::Status> seen;
  std::thread                     watcher([&] {
    while(watching.load()) {
      const BakeWorker::Status s = baker->status();
      if(s.kind != Paint::MeshMaps::None)
        seen.push_back(s);
    }
  });
  LogCapture                      log;
  bake(0, 0, MeshMaps::Ambient);
  watching = false;
  watcher.join();

  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "baking: robot.dmat set = 0, tile = 0, type = 5");
  EXPECT_TRUE(TextShape::isNumberBetween(log.lines[1], "baking - OK (", "ms)")) << log.lines[1];
  EXPECT_EQ(repaints.load(), 1);
  EXPECT_EQ(delivered, 1);

  const RenderTarget* map = mapOf(0, 0, MeshMaps::Ambient);
  ASSERT_NE(map, nullptr) << "the delivered result reached the item's table";
  EXPECT_EQ(map->w(), 64u);
  EXPECT_EQ(map->format(), Tempest::TextureFormat::R16);
  // The loaded mesh had no tree: the bake built it, so the islands were traced (a mesh without
  // one leaves the map cleared).
  const auto texels = dev().readTexels(map->texture());
  // An R16 texel takes two bytes, so the loop steps by two and counts a texel as lit when either
  // byte is non-zero: bytes 00 01 count once, 00 00 not at all.
  size_t     lit    = 0;
  for(size_t i = 0; i + 1 < texels.size(); i += 2)
    lit += texels[i] != 0 || texels[i + 1] != 0;
  EXPECT_GT(lit, 0u);
  EXPECT_EQ(mapOf(0, 1, MeshMaps::Ambient), nullptr);
  EXPECT_TRUE(idle(baker->status()));

  ASSERT_FALSE(seen.empty()) << "the bake was never seen running";
  float last = 0;
  for(const auto& s : seen) {
    EXPECT_EQ(s.item.lock(), item());
    EXPECT_EQ(s.kind, MeshMaps::Ambient);
    // Samples may repeat a value, since the watcher polls without pause, but progress must not
    // fall back.
    EXPECT_GE(s.progress, last);
    EXPECT_LT(s.progress, 1.f);
    last = s.progress;
  }
}

TEST_F(Baking, PresentMapIsNotBakedAgainUntilTheSetIsResized) {
  load();
  bake(0, 1, MeshMaps::Thickness);
  const RenderTarget* first = mapOf(0, 1, MeshMaps::Thickness);
  ASSERT_NE(first, nullptr);
  const int32_t revision = item()->revision();

  {
    LogCapture log;
    bake(0, 1, MeshMaps::Thickness);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(delivered, 0) << "nothing delivered";
    EXPECT_EQ(repaints.load(), 1);
    EXPECT_EQ(item()->revision(), revision);
    EXPECT_EQ(mapOf(0, 1, MeshMaps::Thickness), first);
  }

  // The set grows: the next request bakes a map of the new size.
  robot.visit<Paint::PaintMesh>(
      [](Paint::PaintMesh& doc) {
        // Width and height differ from each other and from the old 64, so neither a stale map nor
        // swapped sides would pass the checks below.
        doc.textureSets[0].format.width  = 32;
        doc.textureSets[0].format.height = 16;
      },
      ProjectItem::Write);
  LogCapture log;
  bake(0, 1, MeshMaps::Thickness);
  EXPECT_EQ(log.lines.front(), "baking: robot.dmat set = 0, tile = 1, type = 3");
  const RenderTarget* second = mapOf(0, 1, MeshMaps::Thickness);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->w(), 32u);
  EXPECT_EQ(second->h(), 16u);
}

TEST_F(Baking, IdenticalPostsMergeWhileTheWorkerIsBusy) {
  load();
  std::shared_ptr<BaseWorker::Job> a, b, other;
  {
    // The running bake waits for the item's lock; meanwhile the queue fills.
    ExclusiveLockGuard hold(item()->lock);
    auto               first = BakeWorker::post(item(), 1, 0, MeshMaps::Id);
    // Jobs merge while they wait in the queue. An empty queue means that the worker has taken the
    // first job, so the next three posts gather behind a running one and stay there until the lock
    // is released.
    ASSERT_TRUE(TestEnv::eventually([&] { return baker->queuedJobs() == 0; })) << "the first bake is running";
    a     = BakeWorker::post(item(), 0, 0, MeshMaps::Normal);
    b     = BakeWorker::post(item(), 0, 0, MeshMaps::Normal);
    other = BakeWorker::post(item(), 0, 1, MeshMaps::Normal);
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  ASSERT_TRUE(TestEnv::eventually([&] {
    baker->deliverResults();
    return mapOf(1, 0, MeshMaps::Id) != nullptr && mapOf(0, 0, MeshMaps::Normal) != nullptr &&
           mapOf(0, 1, MeshMaps::Normal) != nullptr;
  }));
  EXPECT_TRUE(BaseWorker::Job::isDone(a));
}

// The bake finds no mesh, asks the workspace for a load and is parked. The workspace's workers
// count that request without serving it, so the mesh stays unloaded until load() uses the real
// loader, whose delivery sets the parked bake going again.
TEST_F(Baking, MeshStillLoadingIsBakedOnceTheLoaderDelivers) {
  LogCapture log;
  auto       job = BakeWorker::post(item(), 0, 0, MeshMaps::Position);
  ASSERT_TRUE(TestEnv::eventually([&] { return counting->posted(CountingWorkers::Load, robot) > 0; }));
  ASSERT_TRUE(TestEnv::eventually([&] { return !log.lines.empty(); }));
  EXPECT_EQ(log.lines.front(), "baking - TryAgain");
  EXPECT_FALSE(BaseWorker::Job::isDone(job));

  load();
  ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); }));
  EXPECT_EQ(baker->deliverResults(), 1);
  EXPECT_NE(mapOf(0, 0, MeshMaps::Position), nullptr);
  // The three lines are the first try, the start of the second and its outcome. A bake that polled
  // while parked would have added more TryAgain lines.
  EXPECT_EQ(log.lines.size(), 3u) << "parked until the loader delivered";
  EXPECT_EQ(log.lines[1], "baking: robot.dmat set = 0, tile = 0, type = 0");
}

TEST_F(Baking, RequestsTheMeshCannotServeAreDiscarded) {
  load();
  struct Case {
      uint64_t set, tile;
      uint8_t  kind;
  };
  // The sample has sets 0 and 1, so set 2 is past the end; set 1 has one tile, so its tile 1 is
  // too. The last two cases name a valid tile with a kind that cannot be baked.
  for(const Case& c :
      {Case{2, 0, MeshMaps::Ambient}, Case{1, 1, MeshMaps::Ambient}, Case{0, 0, MeshMaps::None}, Case{0, 0, 200}}) {
    SCOPED_TRACE(std::to_string(c.set) + "/" + std::to_string(c.tile) + "/" + std::to_string(c.kind));
    LogCapture    log;
    const int32_t revision = item()->revision();
    auto          job      = BakeWorker::post(item(), c.set, c.tile, c.kind);
    ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); }));
    EXPECT_EQ(log.lines, std::vector<std::string>{"baking - Discard"});
    EXPECT_EQ(baker->deliverResults(), 0);
    EXPECT_EQ(item()->revision(), revision);
    EXPECT_TRUE(idle(baker->status()));
  }
}

TEST_F(Baking, BakeThatThrowsLeavesTheBakerIdleAndTheItemAsItWas) {
  load();
  const int32_t status   = item()->status();
  const int32_t revision = item()->revision();
  // Posts the same bake and expects it to fail after its start line: the job still ends, the baker
  // goes idle, and the item keeps its status and gains no map. The ASSERTs leave the lambda, not
  // the test.
  auto          fails    = [&](const char* how) {
    SCOPED_TRACE(how);
    LogCapture log;
    auto       job = BakeWorker::post(item(), 0, 0, MeshMaps::Ambient);
    ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); }));
    baker->deliverResults();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), "baking: robot.dmat set = 0, tile = 0, type = 5");
    EXPECT_EQ(log.lines.size(), 1u) << "no outcome line after the failure";
    EXPECT_TRUE(idle(baker->status()));
    EXPECT_EQ(item()->status(), status);
    EXPECT_EQ(mapOf(0, 0, MeshMaps::Ambient), nullptr);
  };

  // The repaint hook throws once the status is published.
  failRepaint = true;
  fails("repaint");
  failRepaint = false;

  // The device refuses a target that large.
  const uint32_t tooWide = dev().properties().maxTextureSize + 1;
  robot.visit<Paint::PaintMesh>(
      [&](Paint::PaintMesh& doc) {
        // Tile 0 gets its own size, one texel wider than the device allows, which takes the place
        // of the set's 64 by 64. The second entry belongs to tile 1.
        doc.textureSets[0].tileSizes = {{tooWide, 4}, {}};
      },
      ProjectItem::Write);
  fails("target");
  // The write visit raises the revision by one; the two failed bakes add nothing to it.
  EXPECT_EQ(item()->revision(), revision + 1) << "only the resize wrote to the item";

  // The next bake at a size the device takes works.
  robot.visit<Paint::PaintMesh>(
      [&](Paint::PaintMesh& doc) {
        doc.textureSets[0].tileSizes = {{16, 16}, {}};
      },
      ProjectItem::Write);
  bake(0, 0, MeshMaps::Ambient);
  ASSERT_NE(mapOf(0, 0, MeshMaps::Ambient), nullptr);
  EXPECT_EQ(mapOf(0, 0, MeshMaps::Ambient)->w(), 16u);
}

// A run that reads the ambient map before it exists answers "waiting for the baker" and posts
// the bake through the executor's callback; once the bake is delivered the same run reads it.
TEST_F(Baking, TheExecutorWaitsForTheAmbientMapAndReadsItOnceDelivered) {
  load();
  ZorvaTest::GraphBuilder g;
  auto&                   o = g.add<Designer::PbrOutNode>();
  g.connect(g.add<Designer::MeshAmbientNode>(), 0, o, 0);
  const auto bc = g.compile(64, 64);

  std::shared_ptr<BaseWorker::Job> posted;
  // The executor reports the missing map here, and the job is kept so that the test can wait for
  // it.
  MaterialExec runner(*ctx, nullptr, [&](const ProjectItem& paint, uint64_t set, uint64_t tile, uint8_t kind) {
    posted = BakeWorker::post(paint.storage(), set, tile, kind);
  });
  ChannelSet   out(1, PixelFormat{64, 64, 8, 4, false});
  const auto   runOnce = [&] {
    int32_t code = -1;
    robot.visitPaintMesh([&](Paint::PaintMesh& doc, Paint::MeshMaps& maps) {
      ExecTarget t;
      t.paintMesh = &doc;
      t.meshMaps  = &maps;
      t.paintItem = robot;
      code        = runner.exec(bc, out, t, nullptr, 0);
    });
    return code;
  };

  EXPECT_EQ(runOnce(), MaterialExec::WaitForBaker);
  ASSERT_NE(posted, nullptr);
  ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(posted); }));
  baker->deliverResults();
  const RenderTarget* map = mapOf(0, 0, MeshMaps::Ambient);
  ASSERT_NE(map, nullptr);

  // Cleared so that a second request would show up as a non-null job.
  posted.reset();
  EXPECT_EQ(runOnce(), MaterialExec::Done);
  EXPECT_EQ(posted, nullptr) << "nothing more to bake";
  // The run stored the baked map as its albedo.
  RenderTarget a(dev(), Tempest::TextureFormat::RGBA32F, 64, 64), b(dev(), Tempest::TextureFormat::RGBA32F, 64, 64);
  // Both textures go into the same float format, so that the R16 map and the material's output can
  // be compared texel by texel. Texel (x, y) is at y * 64 + x, so (3, 2) is number 131.
  exec->copyTexture(a, out[0][0].texture());
  exec->copyTexture(b, map->texture());
  const auto got = readRgba32f(a.texture()), want = readRgba32f(b.texture());
  EXPECT_EQ(ZorvaTest::mismatches(
                got, 64, 64, [&](uint32_t x, uint32_t y) { return want[y * 64 + x]; }, 0.01f),
            "");
}
