/*
 * Exercises the compose and node material jobs of PaintWorker from posting to delivery, with a
 * real workspace, worker set and GPU behind the Composing fixture. A typical test loads the robot
 * document, posts a job, pumps until it is done, then checks the delivered channel sets, the job's
 * outputs or the log lines that name each run's result. Some tests write a graph or mesh file
 * first, so that the workspace loads that one, and some read texels back to judge the picture
 * itself. A log capture has to exist before the step whose lines it is asked for. Two tests need
 * no posted job: they call the merge rule and the stroke blending directly.
 */
#include "jobs/paintworker.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "compiler/resultcache.h"
#include "composingfixture.h"
#include "designer/nodegraph.h"
#include "designer/pbroutnode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"
#include "gpu/resources.h"
#include "jobs/backgroundworkerset.h"
#include "jobs/compillerworker.h"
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
#include "tests/gpu/hdrfile.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"
#include "workerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TEST_F(Composing, FullComposeDeliversARowPerTileOfEveryUsedSet) {
  loadRobot();
  LogCapture log;
  auto       job = compose(false);
  ASSERT_NE(job, nullptr);
  // Both conditions are needed: the sets are read right below, so they must have reached
  // composed() as well as the job being finished.
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job) && !composed().empty(); }));
  EXPECT_TRUE(logged(log, "full composing: robot.dmat - OK"));

  ASSERT_EQ(composed().size(), 2u);
  for(size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const ChannelSet& set = *composed()[s];
    ASSERT_EQ(set.size(), s == 0 ? 2u : 1u) << "a row per UV tile";
    for(size_t t = 0; t < set.size(); ++t)
      for(size_t k = 0; k < ChannelTargets::Count; ++k) {
        const RenderTarget& c = set[t][k];
        // An empty target is a channel the set does not deliver, so the size check applies only to
        // those present.
        if(c.isEmpty())
          continue;
        EXPECT_GT(c.w(), 0u) << k;
      }
  }
  // Set 1 holds no layer: whatever constants it has are delivered as 1 x 1 targets.
  const ChannelSet& eyes = *composed()[1];
  for(size_t k = 0; k < ChannelTargets::Count; ++k)
    if(!eyes[0][k].isEmpty()) {
      EXPECT_EQ(eyes[0][k].w(), 1u) << k;
    }

  // The thumbnails come with the job.
  EXPECT_NE(job->outputFor(contentTypeId<PreviewSet>()), nullptr);
  // A document's channels are handed over through composed() and not as an output of the job. A
  // node material job differs: its ChannelSet is read from the job itself.
  EXPECT_EQ(job->outputFor(contentTypeId<ChannelSet>()), nullptr);
}

TEST_F(Composing, IncrementalComposeOfEverySetReplacesTheWholeVector) {
  settle();
  ASSERT_EQ(composed().size(), 2u);
  // Only the addresses are kept, to tell a replaced set from one left in place. They are compared
  // and never dereferenced.
  const ChannelSet* first[2] = {composed()[0].get(), composed()[1].get()};

  LogCapture log;
  auto       job = compose(true);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  // The wait above ends on the job alone, so the workspace is polled once more before composed()
  // is read again.
  ws->poll();
  EXPECT_TRUE(logged(log, "incremental composing: robot.dmat - OK"));
  ASSERT_EQ(composed().size(), 2u);
  EXPECT_NE(composed()[0].get(), first[0]);
  EXPECT_NE(composed()[1].get(), first[1]);

  // One set only: the other entry is left as it was.
  const ChannelSet* second[2] = {composed()[0].get(), composed()[1].get()};
  // The second argument picks the texture set: with 0, entry 0 must change its address while entry
  // 1 keeps the one recorded in second[1].
  auto              one       = compose(true, 0);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(one); }));
  ws->poll();
  EXPECT_NE(composed()[0].get(), second[0]);
  EXPECT_EQ(composed()[1].get(), second[1]);
}

TEST_F(Composing, WaitsForTheImageWithoutAnyPassThenComposes) {
  loadRobot();
  auto*      painter = static_cast<PaintWorker*>(&workers->worker(BackgroundWorkers::Painter));
  LogCapture log;
  auto       job = compose(false);
  // The first run finds the image (and the graph's bytecode) missing and asks for them.
  ASSERT_TRUE(TestEnv::eventually([&] { return logged(log, "full composing: robot.dmat - TryAgain"); }));
  // The counter has to be read here, between the first TryAgain and the pump that lets the job
  // finish. After that it is above zero, as the last check expects.
  EXPECT_EQ(painter->composePasses(), 0u) << "no GPU work before every input is ready";
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  EXPECT_TRUE(logged(log, "full composing: robot.dmat - OK"));
  EXPECT_GT(painter->composePasses(), 0u);
}

// Asked of the queued job with the new one.
TEST_F(Composing, FullComposesOfOneItemMergeIncrementalAndStrokeJobsNever) {
  using Job                  = PaintWorker::ComposeJob;
  const auto           item  = robot.storage();
  const auto           other = ws->resolveReference("std:meshes/shaderball.dmat").storage();
  // `all` keeps the default address and set0 is narrowed to texture set 0. The two must differ for
  // the "another address" case to mean anything.
  Paint::EffectAddress all, set0;
  set0.set    = 0;
  // One 1 x 1 target in the mask is enough to make the override count as a stroke; its content
  // plays no part.
  auto stroke = [&](bool with) {
    PaintWorker::StrokeOverride s;
    if(with)
      s.mask.push_back(exec->makeCleared({1, 1}));
    return s;
  };
  struct Case {
      const char* name;
      bool        queuedIncremental, newIncremental, sameItem, sameAddress, withStroke;
      // The expected answer of queued.isSameTarget(posted).
      bool        merges;
  };
  const Case cases[] = {
      {"two full composes of one item", false, false, true, true, false, true},
      {"a queued incremental compose", true, true, true, true, false, false},
      {"incremental after full", false, true, true, true, false, false},
      {"another item", false, false, false, true, false, false},
      {"another address", false, false, true, false, false, false},
      {"a stroke in progress", false, false, true, true, true, false},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job queued(item, stroke(c.withStroke), all, c.queuedIncremental);
    // The posted job never carries a stroke, so withStroke tests a stroke held by the queued job.
    // In "another address" the queued job covers `all` and the posted one set0, and the answer
    // must be false.
    Job posted(c.sameItem ? item : other, stroke(false), c.sameAddress ? all : set0, c.newIncremental);
    EXPECT_EQ(queued.isSameTarget(posted), c.merges);
  }
}

TEST_F(Composing, StrokeOverridesFillPaintableChannelsAndBlendMasksOverTheirBlank) {
  loadRobot();
  const Paint::PaintMesh& doc   = *robot.content<Paint::PaintMesh>();
  const auto&             layer = doc.textureSets[0].layers.at(0);
  // Guards the static_cast to PaintMaterialEffect below.
  ASSERT_EQ(layer.effects.at(0)->typeId(), Paint::Effect::PaintMaterial);
  // One texture per UV tile of set 0, which is why the blend is expected to have two rows.
  std::vector<RenderTarget> strokes;
  for(int t = 0; t < 2; ++t)
    strokes.push_back(exec->makeCleared({32, 32}));

  const auto material = PaintWorker::blendMaterialStroke(
      *exec, static_cast<const Paint::PaintMaterialEffect&>(*layer.effects[0]), BrushSettings{}, strokes);
  EXPECT_FALSE(material.isEmpty());
  // In both rows exactly channels 0, 2, 3 and 5 must hold a target, and every other channel must
  // stay empty.
  ASSERT_EQ(material.channels.size(), 2u);
  for(size_t t = 0; t < 2; ++t)
    for(size_t k = 0; k < ChannelTargets::Count; ++k)
      EXPECT_EQ(material.channels[t][k].isEmpty(), !(k == 0 || k == 2 || k == 3 || k == 5)) << t << "/" << k;

  // A stroke that covers nothing leaves the blank each mask starts from.
  for(uint8_t white : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(int(white));
    Paint::PaintMaskEffect mask(2, white);
    const auto             over = PaintWorker::blendMaskStroke(*exec, mask, BrushSettings{}, strokes);
    ASSERT_EQ(over.mask.size(), 2u);
    ASSERT_FALSE(over.mask[0].isEmpty());
    // With white = 1 the first component must read 1.0 and with white = 0 it must read 0.0, give
    // or take one step of an 8-bit channel.
    EXPECT_NEAR(exec->readPixel(over.mask[0].texture())[0], white ? 1.f : 0.f, 1.f / 255);
  }
}

TEST_F(Composing, RecompiledGraphRecomposesItsUsersOnce) {
  loadRobot();
  auto first = compose(false);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(first); }));
  const ProjectItem graph = ws->resolveReference("proj:nodes/m.nmat");
  // The bytecode must be there before the revision is bumped; otherwise finding none afterwards
  // would prove nothing.
  ASSERT_TRUE(pump([&] { return graph.content<Designer::MaterialBytecode>() != nullptr; }));

  LogCapture log;
  graph.storageRef().bumpRevision();
  EXPECT_EQ(graph.content<Designer::MaterialBytecode>(), nullptr) << "the visit asks for the compile";
  ASSERT_TRUE(pump([&] { return graph.content<Designer::MaterialBytecode>() != nullptr; }));
  ASSERT_TRUE(pump([&] { return logged(log, "full composing: robot.dmat - OK"); }));
  const std::vector<std::string> lines = log.snapshot();
  // std::count compares whole lines, so "full composing: robot.dmat - OK" is not counted. One
  // match means that the compose ran once, with no earlier try that had to be repeated.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("full composing: robot.dmat")), 1);
}

TEST_F(Composing, NodeMaterialWaitsForTheCompilerThenKeepsItsOutputs) {
  const ProjectItem graph = ws->resolveReference("proj:nodes/m.nmat");
  ASSERT_TRUE(pump([&] { return graph.content<Designer::NodeGraph>() != nullptr; }));
  LogCapture log;
  auto       job = PaintWorker::postMaterial(graph, nullptr);
  ASSERT_NE(job, nullptr);
  // Gives a non-null pointer to set against nullptr: two jobs for the same graph merge only if
  // this second argument agrees too.
  const int key = 0;
  EXPECT_TRUE(PaintWorker::MaterialJob(graph.storage(), nullptr)
                  .isSameTarget(PaintWorker::MaterialJob(graph.storage(), nullptr)));
  EXPECT_FALSE(
      PaintWorker::MaterialJob(graph.storage(), nullptr).isSameTarget(PaintWorker::MaterialJob(graph.storage(), &key)));
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  EXPECT_TRUE(logged(log, "node composing - wait for compiller"));
  EXPECT_TRUE(logged(log, "node composing - OK"));
  // The cast relies on the id asked for being that of the same type.
  const auto* channels = static_cast<const ChannelSet*>(job->outputFor(contentTypeId<ChannelSet>()));
  ASSERT_NE(channels, nullptr);
  ASSERT_EQ(channels->size(), 1u);
  EXPECT_GT(channels->format.width, 0) << "the graph's export size";
  EXPECT_NE(job->outputFor(contentTypeId<PreviewSet>()), nullptr);
}

// The graph's albedo is one colour; its preview is the preview mesh drawn in that colour under
// the default environment, and editing the colour draws it again.
TEST_F(Composing, NodeMaterialPreviewShowsTheLitBallAndFollowsEdits) {
  // The installed shader ball: the lighting needs the normals the fixture mesh lacks.
  fs::copy_file(fs::path(ZORVA_BIN_DIR) / "stdlib/meshes/shaderball.dmat", dir / "std/meshes/shaderball.dmat",
                fs::copy_options::overwrite_existing);
  ws->resolveReference("std:meshes/shaderball.dmat").storageRef().restore();
  {
    Designer::NodeGraph g; // the material output alone
    auto                colour     = std::make_unique<Designer::Vec3Node>();
    colour->value                  = {0.8f, 0.1f, 0.1f, 1.f};
    // Taken before the move, which leaves `colour` null. The node itself stays where it is on the
    // heap, so the pointer still names it for addConnection.
    const Designer::Node* producer = colour.get();
    g.addNode(std::move(colour));
    // A new graph already holds its material output, and it must still be the first node after
    // addNode, because the connection below goes to nodes.front().
    ASSERT_EQ(g.nodes.front()->kind(), Designer::NodeKind::PbrOut);
    ASSERT_TRUE(g.addConnection(producer, 0, g.nodes.front().get(), 0));
    // The channels the preview is drawn from need no more texels than the picture has.
    g.setExportSize(PaintWorker::PreviewSize, PaintWorker::PreviewSize);
    Tempest::WFile out(dir / "proj/nodes/m.nmat");
    g.save(out);
  }
  const ProjectItem graph = ws->resolveReference("proj:nodes/m.nmat");
  ASSERT_TRUE(pump([&] { return graph.content<Designer::NodeGraph>() != nullptr; }));
  EXPECT_EQ(graph.materialPreview(), nullptr) << "asking for the preview posts its job";

  struct Picture {
      Tempest::Pixmap pixels;
      uint32_t        covered = 0;
      double          red = 0, blue = 0, lit = 0; // means over the covered pixels
  };
  // Dereferences the preview unchecked, so callers must first have seen materialPreview() return
  // non-null. The means are on the 0 to 255 scale of the bytes.
  const auto readBack = [&](const std::string& name) {
    const Tempest::Attachment* preview = graph.materialPreview();
    Picture                    p;
    p.pixels = dev().readPixels(preview->texture());
    p.pixels.save(name);
    const auto* px = static_cast<const uint8_t*>(p.pixels.data());
    // The pointer advances in the loop header, so the `continue` for a transparent background
    // pixel still moves on to the next four bytes.
    for(size_t i = 0; i < size_t(p.pixels.w()) * p.pixels.h(); ++i, px += 4) {
      if(px[3] == 0)
        continue;
      ++p.covered;
      p.red += px[0];
      p.blue += px[2];
      // The brightest component measures light whatever the hue: a pixel of (200, 25, 25) adds
      // 200, and so does (25, 25, 200).
      p.lit += std::max({px[0], px[1], px[2]});
    }
    // With nothing covered the means stay 0 instead of dividing by zero, and the check on
    // `covered` reports the empty picture.
    if(p.covered > 0) {
      p.red /= p.covered;
      p.blue /= p.covered;
      p.lit /= p.covered;
    }
    return p;
  };

  ASSERT_TRUE(pump([&] { return graph.materialPreview() != nullptr; }));
  const Picture red = readBack("node_material_preview_red.png");
  EXPECT_EQ(red.pixels.w(), PaintWorker::PreviewSize);
  EXPECT_EQ(red.pixels.h(), PaintWorker::PreviewSize);
  EXPECT_GT(red.covered, 64u) << "the mesh covers part of the picture";
  EXPECT_LT(red.covered, 64u * 64u) << "the background stays clear";
  EXPECT_GT(red.lit, 20.) << "the environment lights the mesh";
  // The albedo is 0.8 red to 0.1 blue, a ratio of 8. Asking only for 2 leaves room for what the
  // lighting does to the colour.
  EXPECT_GT(red.red, 2 * red.blue) << "the albedo shows";

  auto* edited = graph.content<Designer::NodeGraph>();
  ASSERT_NE(edited, nullptr);
  for(auto& n : edited->nodes)
    if(auto* v = dynamic_cast<Designer::Vec3Node*>(n.get()))
      v->value = {0.1f, 0.1f, 0.8f, 1.f};
  // The nodes were edited in place through a pointer, so the revision is bumped by hand to have
  // the graph compiled and drawn again.
  graph.storageRef().bumpRevision();
  // Each delivered picture is read once: a preview of the old program may come first.
  const Tempest::Attachment* seen = graph.materialPreview();
  Picture                    blue;
  ASSERT_TRUE(pump([&] {
    const auto* p = graph.materialPreview();
    if(p == nullptr || p == seen)
      return false;
    seen = p;
    blue = readBack("node_material_preview_blue.png");
    // The first picture is the yardstick: if its blue mean was 20, the wait ends only above 40. A
    // picture still drawn in the old red stays near 20 and is passed over.
    return blue.blue > 2 * red.blue;
  }));
  EXPECT_GT(blue.blue, 2 * blue.red) << "the edit reached the picture";
  EXPECT_EQ(blue.covered, red.covered) << "the same mesh from the same camera";
}

// A preview mesh without texture sets cannot run a program: the job is discarded rather than
// running on set -1.
TEST_F(Composing, NodeMaterialOnAPreviewMeshWithoutSetsIsDiscarded) {
  {
    Paint::PaintMesh empty;
    empty.save(dir / "std/meshes/shaderball.dmat", &dev());
  }
  const ProjectItem ball = ws->resolveReference("std:meshes/shaderball.dmat");
  ball.storageRef().restore();
  const ProjectItem graph = ws->resolveReference("proj:nodes/m.nmat");
  ASSERT_TRUE(pump([&] { return graph.content<Designer::NodeGraph>() != nullptr; }));
  LogCapture log;
  auto       job = PaintWorker::postMaterial(graph, nullptr);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  // Shows that the discard comes from the missing texture sets and not from a mesh that failed to
  // load.
  EXPECT_EQ(ball.storageRef().status(), ItemContent::PaintMeshLoaded) << "the mesh itself loaded";
  ws->poll();
  EXPECT_EQ(graph.storageRef().status(), ItemContent::GraphLoaded) << "a failed evaluation leaves the graph as it was";
  EXPECT_TRUE(logged(log, "node composing - Discard"));
  EXPECT_FALSE(logged(log, "node composing - OK"));
}

// A graph that can never compile (its nodes feed each other) ends the composes that use it
// with an error instead of leaving them waiting for it.
TEST_F(Composing, AGraphThatFailsToCompileEndsItsUsersWithAnError) {
  {
    Designer::NodeGraph g;
    addFeedbackLoop(g);
    Tempest::WFile out(dir / "proj/nodes/m.nmat");
    g.save(out);
  }
  // Loaded only after the looping graph is on disk, so that the compose meets that graph.
  loadRobot();
  LogCapture log;
  auto       job = compose(false);
  // This wait is part of the check: a job that kept answering TryAgain would never be done.
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job); }));
  EXPECT_TRUE(logged(log, "full composing: robot.dmat - Error"));
  EXPECT_TRUE(ws->resolveReference("proj:nodes/m.nmat").storageRef().compileFailed());
}

// The painted layer is red inside the islands of set 0's first tile and blue outside: after
// composition the texels just outside an island are red (dilated), those far from any are not.
TEST_F(Composing, TexelsJustOutsideAnIslandTakeItsColour) {
  loadRobot();
  // Must equal the size the set is composed at, since the mask, the painted image and the result
  // are compared texel by texel. The assertion on albedo.w() below checks it.
  constexpr int Side = 32;
  RenderTarget  coverage(dev(), Tempest::TextureFormat::RGBA8, Side, Side);
  exec->bakePosition(coverage, robot.content<Paint::PaintMesh>()->mesh.drawList(), 0, 0);
  const auto covered  = dev().readTexels(coverage.texture());
  // The alpha of the baked positions serves as the island mask: texel (3, 2) is looked up at byte
  // (2 * 32 + 3) * 4 + 3 = 271. Coordinates beyond the image count as outside, so the neighbour
  // search below can step over the border.
  auto       inIsland = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < Side && y < Side && covered[size_t(y * Side + x) * 4 + 3] != 0;
  };
  Tempest::Pixmap painted(Side, Side, Tempest::Pixmap::Format::RGBA);
  auto*           px = static_cast<uint8_t*>(painted.data());
  for(int i = 0; i < Side * Side; ++i) {
    const bool in = inIsland(i % Side, i / Side);
    px[i * 4 + 0] = in ? 255 : 0;
    px[i * 4 + 2] = in ? 0 : 255;
    px[i * 4 + 1] = 0;
    px[i * 4 + 3] = 255;
  }
  robot.visit<Paint::PaintMesh>(
      [&](Paint::PaintMesh& doc) {
        auto& effect   = static_cast<Paint::PaintMaterialEffect&>(*doc.textureSets[0].layers.at(0).effects.at(0));
        // Fresh targets for both tiles replace what the effect held, and only the first channel of
        // tile 0 receives the painted image.
        effect.targets = ChannelSet(2, doc.textureSets[0].format);
        exec->uploadPixmap(effect.targets[0][0], Tempest::TextureFormat::RGBA8, painted);
      },
      ProjectItem::Write);

  auto job = compose(false);
  ASSERT_TRUE(pump([&] { return BaseWorker::Job::isDone(job) && !composed().empty(); }));
  const RenderTarget& albedo = (*composed()[0])[0][0];
  ASSERT_EQ(albedo.w(), uint32_t(Side));
  ASSERT_EQ(albedo.format(), Tempest::TextureFormat::RGBA8);
  const auto out = dev().readTexels(albedo.texture());
  // The two thresholds leave a gap, so an even mix of red and blue does not pass as red.
  auto       red = [&](int x, int y) {
    return out[size_t(y * Side + x) * 4 + 0] > 200 && out[size_t(y * Side + x) * 4 + 2] < 50;
  };

  // Kept in the build folder for a look.
  {
    Tempest::Pixmap shot(Side, Side, Tempest::Pixmap::Format::RGBA);
    std::copy(out.begin(), out.begin() + Side * Side * 4, static_cast<uint8_t*>(shot.data()));
    shot.save((fs::path(ZORVA_BIN_DIR).parent_path() / "compose-dilation-composed.png").string());
    painted.save((fs::path(ZORVA_BIN_DIR).parent_path() / "compose-dilation-painted.png").string());
  }
  int near = 0, far = 0;
  for(int y = 0; y < Side; ++y)
    for(int x = 0; x < Side; ++x) {
      if(inIsland(x, y))
        continue;
      // 99 means that no island lies within the 4 texels searched each way. Otherwise it is the
      // larger of the two offsets: a neighbour at (1, -1) gives 1, one at (3, 1) gives 3.
      // Distances 2 to 4 are left unchecked, as neither rule is claimed for them.
      int closest = 99;
      for(int dy = -4; dy <= 4; ++dy)
        for(int dx = -4; dx <= 4; ++dx)
          if(inIsland(x + dx, y + dy))
            closest = std::min(closest, std::max(std::abs(dx), std::abs(dy)));
      if(closest == 1) {
        ++near;
        EXPECT_TRUE(red(x, y)) << x << "," << y << " touches an island";
      } else if(closest == 99) {
        ++far;
        EXPECT_FALSE(red(x, y)) << x << "," << y << " is far from every island";
      }
    }
  // Without texels of both kinds the loop would pass having checked nothing.
  EXPECT_GT(near, 0);
  EXPECT_GT(far, 0);
}

// Once everything is composed, the four threads sleep: a second costs next to no CPU time.
TEST_F(Composing, IdleWorkersCostNoCpu) {
  settle();
  // Taking the quietest second keeps a brief burst of other work from failing the test. The limit
  // of 0.1 s is a tenth of one core, which a thread that spins instead of sleeping would exceed.
  const double used = quietestCpuSeconds(std::chrono::seconds(1), 0.1);
  EXPECT_LT(used, 0.1) << used << " s of CPU in the quietest second while idle";
}
