// The node previews of every standard-library graph, made by the node-material preview job as the
// node editor has it run: one cell per key, no error line, and the cell of a node shows that
// node's own output.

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
#include "tests/app/workspacefixture.h"
#include "tests/eventually.h"
#include "tests/gpu/flatskyresources.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Designer::NodeKind;

namespace {

constexpr uint32_t Side = PreviewSet::CellSize;

const char* const Graphs[] = {
    "nodes/blur.nmat",
    "nodes/blend.nmat",
    "nodes/crystal_1.nmat",
    "nodes/gradient1.nmat",
    "nodes/gradient2.nmat",
    "nodes/checker.nmsk",
    "nodes/histogram_scan.nmsk",
    "nodes/histogram_range.nmsk",
    "nodes/invert.nmsk",
    "nodes/luminance.nmat",
    "nodes/clamp.nfn",
    "masks/solid.nmsk",
    "masks/map.nmsk",
    "masks/perlin.nmsk",
    "masks/simplex.nmsk",
    "masks/pattern.nmsk",
    "masks/color_selection.nmsk",
    "masks/clamp.nmsk",
    "masks/invert.nmsk",
};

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
      ws = std::make_unique<Workspace>(StdLibTest::Installed / "std.rpro", std::make_unique<BackgroundWorkerSet>(*ctx));
      exec                   = std::make_unique<GpuExec>(*ctx);
      const ProjectItem ball = ws->resolveReference("std:meshes/shaderball.dmat");
      ASSERT_TRUE(pump([&] { return ball.content<Paint::PaintMesh>() != nullptr; }));
      // Mesh maps baked at 64 x 64 keep the ID map of the colour selection quick to bake.
      ball.visit<Paint::PaintMesh>(
          [](Paint::PaintMesh& doc) {
            for(auto& set : doc.textureSets)
              set.format.width = set.format.height = 64;
          },
          ProjectItem::Write);
    }
    void TearDown() override {
      exec.reset();
      ws.reset();
      ctx.reset();
      GpuTest::TearDown();
    }

    // A preview job of the sanitizer build on a busy software device can take minutes; the bound
    // only stops a job that never ends.
    template <class Done>
    bool pump(Done&& done) {
      return TestEnv::eventually(
          [&] {
            ws->poll();
            return done();
          },
          std::chrono::minutes(5));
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
    // A texture drawn into a cell of its own, as the preview set draws it.
    Cell asCell(const Tempest::Texture2d& texture) {
      RenderTarget target(dev(), Tempest::TextureFormat::RGBA8, Side, Side);
      exec->blitRect(target, texture, GpuExec::Rect{0, 0, int32_t(Side), int32_t(Side)}, true);
      return dev().readTexels(target.texture());
    }

    TempDir                    dir;
    std::unique_ptr<Resources> ctx;
    std::unique_ptr<Settings>  settings;
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<GpuExec>   exec;
};

int largestDifference(const Cell& a, const Cell& b) {
  if(a.size() != b.size())
    return 256;
  int most = 0;
  for(size_t i = 0; i < a.size(); ++i)
    most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

}

// One test per graph, so that each preview job runs beside the others.
class EveryStdLibGraph : public StdLibPreviews, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryStdLibGraph, HasOneCellPerKeyAndLogsNoError) {
  const char*       path = GetParam();
  const ProjectItem item = open(path);
  const LogCapture  errors(Tempest::Log::Error);
  const auto        job = preview(item);
  EXPECT_TRUE(errors.snapshot().empty()) << errors.snapshot().front();
  const PreviewSet* set = previewsOf(*job);
  ASSERT_NE(set, nullptr);
  const auto               keys = set->keyList();
  const std::set<uint64_t> unique(keys.begin(), keys.end());
  // A graph that runs as one generated fragment program has no cell of a node at all.
  EXPECT_EQ(unique.size(), keys.size()) << "a key names two cells";
}

// The graphs that split their texture coordinates, colours or distances into channels: every
// output of the split that the graph reads has a cell of its own, and the split's cell in the
// node view shows its own result, as read back from a job that keeps the node's output.
class SplittingStdLibGraph : public StdLibPreviews, public ::testing::WithParamInterface<const char*> {};

TEST_P(SplittingStdLibGraph, GivesEveryOutputItsOwnCellAndTheNodeShowsItsResult) {
  const char*                path  = GetParam();
  const ProjectItem          item  = open(path);
  const Designer::NodeGraph* graph = item.content<Designer::NodeGraph>();
  ASSERT_NE(graph, nullptr);
  const Designer::Node* split = nullptr;
  for(const auto& n : graph->nodes)
    if(n->kind() == NodeKind::RgbaSplit)
      split = n.get();
  ASSERT_NE(split, nullptr);
  std::set<uint64_t> used;
  for(const auto& c : graph->connections)
    if(graph->nodes[size_t(c.producer)].get() == split)
      used.insert(c.prodSlot);
  ASSERT_GE(used.size(), 2u) << "the graph no longer reads several outputs of its split";

  const auto        all = preview(item);
  const PreviewSet* set = previewsOf(*all);
  ASSERT_NE(set, nullptr);
  for(uint64_t output : used)
    EXPECT_TRUE(set->contains(PreviewSet::keyOf(split, uint8_t(output)))) << "output " << output;

  const auto        own    = preview(item, split);
  const PreviewSet* result = previewsOf(*own);
  ASSERT_NE(result, nullptr);
  const ChannelSet* out = result->output(PreviewSet::keyOf(split));
  ASSERT_NE(out, nullptr) << "the job kept no output of the node";
  // The same drawing of the same texels: equal but for rounding.
  EXPECT_LE(largestDifference(cell(*set, PreviewSet::keyOf(split)), asCell((*out)[0][0].texture())), 1);
}

INSTANTIATE_TEST_SUITE_P(StdLib, EveryStdLibGraph, ::testing::ValuesIn(Graphs));
INSTANTIATE_TEST_SUITE_P(StdLib, SplittingStdLibGraph,
                         ::testing::Values("nodes/luminance.nmat", "nodes/gradient1.nmat", "nodes/gradient2.nmat",
                                           "nodes/checker.nmsk", "masks/color_selection.nmsk"));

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
