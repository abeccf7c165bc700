// The node previews of the standard-library graphs, made by the node-material preview job as the
// node editor has it run.

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "gpu/previewset.h"
#include "gpu/resources.h"
#include "jobs/backgroundworkerset.h"
#include "jobs/paintworker.h"
#include "paint/paintmesh.h"
#include "tests/app/tempdir.h"
#include "tests/eventually.h"
#include "tests/gpu/flatskyresources.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Designer::NodeKind;

namespace {

constexpr uint32_t Side = PreviewSet::CellSize;

// The RGBA8 texels of a square of Side x Side.
using Cell = std::vector<uint8_t>;

class StdLibPreviews : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      // The preview job draws the shader ball with the view pipelines and an environment.
      ctx      = ZorvaTest::makeFlatSkyResources(dev(), dir.path());
      settings = std::make_unique<Settings>(dir / "settings.json");
      ws       = std::make_unique<Workspace>(StdLibTest::Installed / "std.rpro", std::make_unique<BackgroundWorkerSet>(*ctx));
      const ProjectItem ball = ws->resolveReference("std:meshes/shaderball.dmat");
      ASSERT_TRUE(pump([&] { return ball.content<Paint::PaintMesh>() != nullptr; }));
      // Mesh maps baked at 64 x 64 keep any bake short.
      ball.visit<Paint::PaintMesh>(
          [](Paint::PaintMesh& doc) {
            for(auto& set : doc.textureSets)
              set.format.width = set.format.height = 64;
          },
          ProjectItem::Write);
    }
    void TearDown() override {
      ws.reset();
      ctx.reset();
      GpuTest::TearDown();
    }

    template <class Done>
    bool pump(Done&& done) {
      return TestEnv::eventually([&] {
        ws->poll();
        return done();
      });
    }

    // The graph loaded, made to evaluate at the size of one cell, and compiled.
    ProjectItem open(const std::string& path) {
      const ProjectItem item = ws->resolveReference("std:" + path);
      EXPECT_NE(item.storage(), nullptr) << path;
      EXPECT_TRUE(pump([&] { return item.content<Designer::NodeGraph>() != nullptr; })) << path;
      item.visit<Designer::NodeGraph>(
          [](Designer::NodeGraph& g) {
            g.exportWidth  = int32_t(Side);
            g.exportHeight = int32_t(Side);
          },
          ProjectItem::Write);
      EXPECT_TRUE(pump([&] { return item.content<Designer::MaterialBytecode>() != nullptr; })) << path;
      return item;
    }

    // One preview job to its end, with the output of the node given.
    std::shared_ptr<BaseWorker::Job> preview(const ProjectItem& item, const void* node = nullptr) {
      auto job = PaintWorker::postMaterial(item, node);
      EXPECT_NE(job, nullptr);
      EXPECT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
      ws->poll();
      return job;
    }
    static const PreviewSet* previewsOf(BaseWorker::Job& job) {
      return static_cast<const PreviewSet*>(job.outputFor(contentTypeId<PreviewSet>()));
    }

    Cell cell(const PreviewSet& set, uint64_t key) {
      const PreviewSet::Cell c = set.find(key);
      EXPECT_NE(c.atlas, nullptr);
      if(c.atlas == nullptr)
        return {};
      const auto bytes = dev().readTexels(c.atlas->texture());
      Cell       out;
      for(int32_t y = 0; y < c.height; ++y) {
        const auto row = bytes.begin() + (size_t(c.y + y) * PreviewSet::AtlasSize + size_t(c.x)) * 4;
        out.insert(out.end(), row, row + ptrdiff_t(c.width) * 4);
      }
      return out;
    }

    TempDir                    dir;
    std::unique_ptr<Resources> ctx;
    std::unique_ptr<Settings>  settings;
    std::unique_ptr<Workspace> ws;
};

}

// The split of the texture coordinates: its red output is u, its green output v.
TEST_F(StdLibPreviews, TheOutputsOfASplitShowTheirOwnChannels) {
  const ProjectItem          item  = open("nodes/checker.nmsk");
  const Designer::NodeGraph* graph = item.content<Designer::NodeGraph>();
  ASSERT_NE(graph, nullptr);
  const auto split = std::find_if(graph->nodes.begin(), graph->nodes.end(),
                                  [](const auto& n) { return n->kind() == NodeKind::RgbaSplit; });
  ASSERT_NE(split, graph->nodes.end());
  const auto        job = preview(item);
  const PreviewSet* set = previewsOf(*job);
  ASSERT_NE(set, nullptr);
  for(uint8_t output : {0, 1}) {
    SCOPED_TRACE(int(output));
    const Cell texels = cell(*set, PreviewSet::keyOf(split->get(), output));
    ASSERT_EQ(texels.size(), size_t(Side) * Side * 4);
    int most = 0;
    for(uint32_t y = 0; y < Side; ++y)
      for(uint32_t x = 0; x < Side; ++x) {
        const float coordinate = (float(output == 0 ? x : y) + 0.5f) / float(Side);
        most = std::max(most, std::abs(int(texels[(size_t(y) * Side + x) * 4]) - int(coordinate * 255.f + 0.5f)));
      }
    // One step of 8 bits for the rounding of the stored coordinate and one for the cell's.
    EXPECT_LE(most, 2);
  }
}
