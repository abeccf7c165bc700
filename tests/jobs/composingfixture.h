#pragma once

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "gpu/resources.h"
#include "jobs/backgroundworkerset.h"
#include "jobs/paintworker.h"
#include "paint/brushsettings.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/file.h"
#include "platform/image/pixmap.h"
#include "tests/app/tempdir.h"
#include "tests/app/workspacefixture.h"
#include "tests/eventually.h"
#include "tests/gpu/flatskyresources.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"
#include "workerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A user project "proj" with "meshes/robot.dmat" (the two-material sample mesh; its first set
// has a fill layer taking "images/a.png", a node layer calling "nodes/m.nmat", a painted
// material and a painted mask), the standard library with the preview mesh, the real
// workspace and the four real workers.
class Composing : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      // The node-material preview draws with the view pipelines and the default environment.
      ctx = ZorvaTest::makeFlatSkyResources(dev(), dir.path());
      writeMesh("std/meshes/shaderball.dmat", nullptr);
      writePng("proj/images/a.png");
      writeGraph("proj/nodes/m.nmat");
      settings = std::make_unique<Settings>(dir / "settings.json");
      auto set = std::make_unique<BackgroundWorkerSet>(*ctx);
      workers  = set.get();
      ws       = std::make_unique<Workspace>(dir.project("std"), std::move(set));
      dir.project("proj");
      ASSERT_TRUE(ws->openProject(dir / "proj/proj.rpro"));
      writeMesh("proj/meshes/robot.dmat", ws.get());
      ws->refreshProjects();
      robot = ws->resolveReference("proj:meshes/robot.dmat");
      ASSERT_NE(robot.storage(), nullptr);
      exec = std::make_unique<GpuExec>(*ctx);
    }
    void TearDown() override {
      exec.reset();
      ws.reset();
      ctx.reset();
      GpuTest::TearDown();
    }

    void writePng(const std::string& rel) {
      Tempest::Pixmap pm(4, 4, Tempest::Pixmap::Format::RGBA);
      std::fill_n(static_cast<uint8_t*>(pm.data()), 4 * 4 * 4, uint8_t(200));
      std::filesystem::create_directories((dir / rel).parent_path());
      pm.save((dir / rel).string());
    }
    void writeGraph(const std::string& rel) {
      std::filesystem::create_directories((dir / rel).parent_path());
      Designer::NodeGraph g;
      Tempest::WFile      out(dir / rel);
      g.save(out);
    }
    // With a workspace, the first set gets its four layers.
    void writeMesh(const std::string& rel, Workspace* with) {
      Paint::PaintMesh doc(MeshFixture::sample());
      for(auto& set : doc.textureSets) {
        set.format.width  = 32;
        set.format.height = 32;
      }
      if(with != nullptr) {
        for(auto& set : doc.textureSets)
          set.layers.clear();
        // The top of the stack first: the painted layer covers the two below it.
        auto& layers  = doc.textureSets[0].layers;
        auto& painted = layers.emplace_back();
        painted.addEffect(std::make_unique<Paint::PaintMaterialEffect>(2));
        painted.addMask(std::make_unique<Paint::PaintMaskEffect>(2, 1));
        auto fill         = std::make_unique<Paint::FillEffect>();
        fill->image[0]    = with->resolveReference("proj:images/a.png");
        fill->useImage[0] = 1;
        layers.emplace_back().addEffect(std::move(fill));
        layers.emplace_back().addEffect(
            std::make_unique<Paint::NodeMaterialEffect>(with->resolveReference("proj:nodes/m.nmat")));
      }
      std::filesystem::create_directories((dir / rel).parent_path());
      doc.save(dir / rel, &dev());
    }

    // Polls the workspace (which delivers every worker's results) until done holds.
    template <class Done>
    bool pump(Done&& done) {
      return TestEnv::eventually([&] {
        ws->poll();
        return done();
      });
    }
    // Loads the mesh, then has every input ready and the compose the compiler's delivery
    // queued done, so that no other result reaches the item during the test.
    void loadRobot() {
      ASSERT_TRUE(pump([&] { return robot.content<Paint::PaintMesh>() != nullptr; }));
    }
    void settle() {
      loadRobot();
      const ProjectItem graph = ws->resolveReference("proj:nodes/m.nmat");
      const ProjectItem image = ws->resolveReference("proj:images/a.png");
      ASSERT_TRUE(pump([&] {
        const bool imageLoaded = image.content<Tempest::Texture2d>() != nullptr;
        return graph.content<Designer::NodeGraph>() != nullptr &&
               graph.content<Designer::MaterialBytecode>() != nullptr && imageLoaded;
      }));
      auto job = compose(false);
      ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
      ws->poll();
    }
    std::shared_ptr<BaseWorker::Job> compose(bool incremental, uint64_t set = Paint::EffectAddress::None) {
      Paint::EffectAddress at;
      at.set = set;
      return PaintWorker::postCompose(robot, at, BrushSettings{}, {}, incremental, exec.get());
    }
    const ItemContent::ComposedSets& composed() { return *robot.content<ItemContent::ComposedSets>(); }

    TempDir                    dir;
    std::unique_ptr<Resources> ctx;
    std::unique_ptr<Settings>  settings;
    BackgroundWorkerSet*       workers = nullptr;
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<GpuExec>   exec;
    ProjectItem                robot;
};

// A job that holds the worker's thread until the gate opens, so that what is posted meanwhile
// stays queued.
inline std::shared_ptr<BaseWorker::Job> holdWorker(BaseWorker& worker, Gate& gate) {
  auto job = worker.postJob(new TestJob(-1, std::make_shared<TestJob::Counters>(), [&gate](BaseWorker::Result& r) {
    gate.pass();
    r.content.status.store(ItemContent::NothingToDeliver);
  }));
  EXPECT_TRUE(gate.waitEntered());
  return job;
}

// Every captured line, one per line, for failure messages.
inline std::string allLines(const LogCapture& log) {
  std::string out;
  for(const auto& l : log.snapshot())
    out += l + "\n";
  return out;
}

inline bool logged(const LogCapture& log, const std::string& line) {
  const std::vector<std::string> lines = log.snapshot();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
