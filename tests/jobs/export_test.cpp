/*
 * Exports paint meshes and node graphs through a real workspace and checks the image files or
 * Unity packages that land on disk. The fixture writes a small project into a temporary folder,
 * opens it and gives the tests one output folder to share. A typical test loads an item by polling
 * the workspace, makes an exporter from settings and that item, runs it while collecting the
 * progress reports, and reads the results back with the pixmap decoder or libarchive. The item has
 * to be loaded before the exporter is made, because the composition job already exists before
 * run() is called. Other tests pass an empty item and drive the tile writer or the GUID generator
 * directly.
 */
#include "jobs/exportprovider.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "designer/vecnode.h"
#include "gpu/resources.h"
#include "inodeflags.h"
#include "jobs/backgroundworkerset.h"
#include "jobs/exportjob.h"
#include "jobs/exportunity.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/nodeeffect.h"
#include "paint/paintmesh.h"
#include "platform/core/file.h"
#include "platform/image/pixmap.h"
#include "tests/app/tempdir.h"
#include "tests/app/workspacefixture.h"
#include "tests/childdeadline.h"
#include "tests/eventually.h"
#include "tests/gpu/flatskyresources.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/textshape.h"
#include "workerfixture.h"

#include <sys/stat.h>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using MeshFixture::addTriangle;
using MeshFixture::vertex;

namespace {

// One archive member, copied out of libarchive so that it stays valid after the archive is closed.
// A folder carries no data.
struct Entry {
    std::string name;
    bool        folder = false;
    std::string data;
};

// Every entry of a gzip-compressed tar, in archive order, read with libarchive.
std::vector<Entry> readPackage(const fs::path& path) {
  std::vector<Entry> entries;
  archive*           a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if(archive_read_open_filename(a, path.c_str(), 65536) != ARCHIVE_OK) {
    // An archive that cannot be opened fails the test but still returns an empty list, so callers
    // assert the entry count before they index into it.
    ADD_FAILURE() << "cannot open " << path << ": " << archive_error_string(a);
    archive_read_free(a);
    return entries;
  }
  archive_entry* e = nullptr;
  // Any result but ARCHIVE_OK ends the loop, the normal end of the archive included. An archive
  // cut short therefore shows up as too few entries in the caller's count.
  while(archive_read_next_header(a, &e) == ARCHIVE_OK) {
    Entry entry;
    // The header belongs to the reader and is reused by the next call, so its name is copied here.
    entry.name   = archive_entry_pathname(e);
    entry.folder = archive_entry_filetype(e) == AE_IFDIR;
    char buf[65536];
    // A read returns at most one buffer, so larger members arrive in pieces. Zero marks the end of
    // the member, and a negative result stops the loop as well.
    for(la_ssize_t n; (n = archive_read_data(a, buf, sizeof(buf))) > 0;)
      entry.data.append(buf, size_t(n));
    entries.push_back(std::move(entry));
  }
  EXPECT_EQ(archive_read_free(a), ARCHIVE_OK);
  return entries;
}

// Decodes an image held in memory, with the format found from the bytes themselves since no file
// name is given. The vector has to outlive the reader that walks over it.
Tempest::Pixmap decode(const std::string& bytes) {
  std::vector<uint8_t> v(bytes.begin(), bytes.end());
  Tempest::MemReader   in(v);
  return Tempest::Pixmap(in);
}

// Component c of pixel (x, y) as a value from 0 to 1.
double valueAt(const Tempest::Pixmap& p, uint32_t x, uint32_t y, uint32_t c) {
  const uint32_t n = Tempest::Pixmap::componentCount(p.format());
  // Rows are packed without padding. In a 32-wide RGB image, green of pixel (16, 12) is at (12 *
  // 32 + 16) * 3 + 1 = 1201. The index counts components, not bytes, so it serves both depths
  // below.
  const size_t   i = (size_t(y) * p.w() + x) * n + c;
  if(Tempest::Pixmap::bytesPerComponent(p.format()) == 2)
    return static_cast<const uint16_t*>(p.data())[i] / 65535.0;
  // Every depth other than two bytes is read as single bytes, so a float pixmap must not be passed
  // in.
  return static_cast<const uint8_t*>(p.data())[i] / 255.0;
}

// GUIDs from a list, then counting up from 1000.
ExportUnity::GuidSource scripted(std::vector<uint64_t> words) {
  // The position lives in shared state because a std::function may be copied: all copies go on
  // drawing from the same sequence instead of each starting over.
  auto state = std::make_shared<std::pair<std::vector<uint64_t>, size_t>>(std::move(words), 0);
  return [state] {
    auto& [list, at] = *state;
    // The position keeps growing past the end of the list, so the counted words start at 1000 plus
    // the list's length: after {1, 2} comes 1002, and an empty list gives 1000, 1001 and so on.
    return at < list.size() ? list[at++] : uint64_t(1000 + at++);
  };
}

// The export's own exporter, with its tile writer reachable and its conversions counted.
class TileExporter : public ExportProvider {
  public:
    using ExportProvider::ExportProvider;
    using ExportProvider::exportTile;
    // Compared with 0 or 1 after a single exportTile call, so a test needs a fresh exporter for
    // each tile.
    int conversions = 0;

  protected:
    // Counts the call and leaves the work to the base class, so the written file is the same as
    // without the counter.
    RenderTarget convert(const Tempest::Texture2d& source, PixelFormat format) override {
      ++conversions;
      return ExportProvider::convert(source, format);
    }
};

// A project "proj" with three paint meshes and two graphs, the standard library with the
// preview mesh, the real workspace and the four real workers:
// - meshes/robot.dmat: sets Body (tiles 1001, 1002), Eyes (one tile) and Teeth (1001, 1011),
//   each with a fill layer: albedo from "images/a.png", the other channels constant;
// - meshes/spare.dmat: set Body (one tile) and set Unused, which no chunk uses;
// - meshes/broken.dmat: set Body with a node layer calling "nodes/loop.nmat", which no
//   compile accepts;
// - meshes/wide.dmat: set Body with tiles (0, 0), (0, 1) and (10, 0), the last two both 1011;
// - materials/m.nmat: a node material with a constant albedo; masks/k.nmsk: a node mask.
class Exporting : public ZorvaTest::GpuTest {
  protected:
    // The constants that fill() paints and the assertions expect. Stored in 8 bits, 0.25 becomes
    // 64 / 255 = 0.251, which is why comparisons allow one step of 1 / 255.
    static constexpr float Metallic = 0.25f, Roughness = 0.75f;

    // The order matters: the library and graphs are on disk before the workspace opens them, while
    // the meshes come after openProject because their layers hold references that only an open
    // project can resolve. The closing refresh lets the workspace find the meshes written behind
    // its back.
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      ctx = ZorvaTest::makeFlatSkyResources(dev(), dir.path());
      writeDoc("std/meshes/shaderball.dmat", Paint::PaintMesh(MeshFixture::sample()));
      writePng("proj/images/a.png");
      writeGraph("proj/materials/m.nmat", false);
      writeGraph("proj/masks/k.nmsk", false);
      writeGraph("proj/nodes/f.nfn", false);
      writeGraph("proj/nodes/loop.nmat", true);
      settings = std::make_unique<Settings>(dir / "settings.json");
      // The workers are built on *ctx, so the resources must outlive the workspace.
      ws       = std::make_unique<Workspace>(dir.project("std"), std::make_unique<BackgroundWorkerSet>(*ctx));
      dir.project("proj");
      ASSERT_TRUE(ws->openProject(dir / "proj/proj.rpro"));
      writeMeshes();
      ws->refreshProjects();
      // The folder is created here because the exporter does not do it: exporting into a folder
      // that does not exist is an error.
      out = dir / "proj/export";
      fs::create_directories(out);
    }
    // Goes in reverse of the set-up: the workspace with its workers first, then the resources they
    // use, then the device. After a skipped set-up both pointers are null and the resets do
    // nothing.
    void TearDown() override {
      ws.reset();
      ctx.reset();
      GpuTest::TearDown();
    }

    void writePng(const std::string& rel) {
      Tempest::Pixmap pm(32, 32, Tempest::Pixmap::Format::RGBA);
      auto*           px = static_cast<uint8_t*>(pm.data());
      // Red grows to the right, green downwards.
      for(size_t i = 0; i < 32 * 32; ++i) {
        // Column 16 gives red 128 and row 12 gives green 96, the numbers the albedo checks look
        // for. The largest value, 8 * 31 = 248, still fits a byte.
        px[4 * i + 0] = uint8_t(8 * (i % 32));
        px[4 * i + 1] = uint8_t(8 * (i / 32));
        // 153 / 255 is exactly 0.6, the blue expected anywhere in the image.
        px[4 * i + 2] = 153;
        px[4 * i + 3] = 255;
      }
      fs::create_directories((dir / rel).parent_path());
      pm.save((dir / rel).string());
    }
    // Writes a graph with one constant colour joined to its front node, or with a feedback loop
    // when broken. The colour is what the node material test later reads back as albedo.
    void writeGraph(const std::string& rel, bool broken) {
      fs::create_directories((dir / rel).parent_path());
      Designer::NodeGraph g;
      if(broken) {
        addFeedbackLoop(g);
      } else {
        auto colour                    = std::make_unique<Designer::Vec3Node>();
        colour->value                  = {0.8f, 0.4f, 0.2f, 1.f};
        // The raw pointer is taken before the move, since addNode takes ownership and leaves
        // colour null. The node itself does not move, so the pointer remains good for the
        // connection.
        const Designer::Node* producer = colour.get();
        g.addNode(std::move(colour));
        g.addConnection(producer, 0, g.nodes.front().get(), 0);
      }
      Tempest::WFile file(dir / rel);
      g.save(file);
    }
    // Forces each set to 32 x 32 before saving, the size of images/a.png, so that tests can
    // compare exported albedo texels with the image's own. The document is changed in place.
    void writeDoc(const std::string& rel, Paint::PaintMesh&& doc) {
      for(auto& set : doc.textureSets) {
        set.format.width  = 32;
        set.format.height = 32;
      }
      fs::create_directories((dir / rel).parent_path());
      doc.save(dir / rel, &dev());
    }
    // Adds one fill layer to each set, indexed by channel in export order from albedo at 0 to
    // emission at 6. It resolves a reference through the workspace, so the project must be open.
    void fill(Paint::PaintMesh& doc) {
      for(auto& set : doc.textureSets) {
        auto f         = std::make_unique<Paint::FillEffect>();
        f->image[0]    = ws->resolveReference("proj:images/a.png");
        // Only channel 0 takes an image. The others keep one colour, which lets the export reduce
        // them to a single texel.
        f->useImage[0] = 1;
        f->color[1]    = {0.5f, 0.5f, 1.f, 1.f};
        f->color[2]    = {Metallic, Metallic, Metallic, 1.f};
        f->color[3]    = {Roughness, Roughness, Roughness, 1.f};
        f->color[4]    = {1.f, 1.f, 1.f, 1.f};
        f->color[5]    = {0.5f, 0.5f, 0.5f, 1.f};
        f->color[6]    = {0.f, 0.f, 0.f, 1.f};
        set.layers.emplace_back().addEffect(std::move(f));
      }
    }
    // One chunk per material, a triangle in each of its tiles.
    static Mesh meshOf(const std::vector<std::pair<std::string, std::vector<Mesh::Tile>>>& materials) {
      Mesh m;
      m.name = "meshes/robot.fbx";
      for(size_t i = 0; i < materials.size(); ++i) {
        auto& mat = m.materials.emplace_back();
        mat.name  = materials[i].first;
        mat.tiles = materials[i].second;
        // A material without tiles stays in the material list but gets no chunk. That is how a
        // mesh ends up with a texture set that nothing uses.
        if(mat.tiles.empty())
          continue;
        auto& ch    = m.chunks.emplace_back();
        ch.name     = mat.name;
        // Chunks name their material by index because the two lists drift apart as soon as a
        // material without tiles is skipped.
        ch.material = i;
        // The triangle keeps 0.1 away from the tile's edges, so tile (10, 0) spans u from 10.1 to
        // 10.9 and cannot touch its neighbour. It covers the middle of the tile, where the albedo
        // is sampled.
        for(const auto& t : mat.tiles)
          addTriangle(ch, vertex(0, 0, 0, t.u + 0.1f, t.v + 0.1f), vertex(1, 0, 0, t.u + 0.9f, t.v + 0.1f),
                      vertex(0, 1, 0, t.u + 0.5f, t.v + 0.9f));
      }
      return m;
    }
    void writeMeshes() {
      Paint::PaintMesh robot(meshOf({{"Body", {{0, 0}, {1, 0}}}, {"Eyes", {{0, 0}}}, {"Teeth", {{0, 0}, {0, 1}}}}));
      fill(robot);
      writeDoc("proj/meshes/robot.dmat", std::move(robot));
      Paint::PaintMesh spare(meshOf({{"Body", {{0, 0}}}, {"Unused", {}}}));
      fill(spare);
      writeDoc("proj/meshes/spare.dmat", std::move(spare));
      Paint::PaintMesh broken(meshOf({{"Body", {{0, 0}}}}));
      broken.textureSets[0].layers.emplace_back().addEffect(
          std::make_unique<Paint::NodeMaterialEffect>(ws->resolveReference("proj:nodes/loop.nmat")));
      writeDoc("proj/meshes/broken.dmat", std::move(broken));
      // A tile's number is 1001 + u + 10 * v, so (0, 1) gives 1001 + 10 and (10, 0) gives 1001 +
      // 10 as well: two different tiles, one number.
      Paint::PaintMesh wide(meshOf({{"Body", {{0, 0}, {0, 1}, {10, 0}}}}));
      fill(wide);
      writeDoc("proj/meshes/wide.dmat", std::move(wide));
    }

    template <class Done>
    bool pump(Done&& done) {
      // Polls before each check, so whatever a poll delivers from the workers is seen in the same
      // attempt. Without the poll the test would wait for a result that nobody hands over.
      return TestEnv::eventually([&] {
        ws->poll();
        return done();
      });
    }
    // The item with its document loaded, as the export dialog finds it.
    ProjectItem loaded(const std::string& reference) {
      // Anything that is not a paint mesh is expected to hold a node graph, so other kinds of
      // asset must not be asked for. A failed load is reported but the item is still returned, and
      // the caller goes on with it.
      const ProjectItem item = ws->resolveReference(reference);
      EXPECT_NE(item.storage(), nullptr) << reference;
      EXPECT_TRUE(pump([&] {
        return item.kind() == AssetKind::PaintMesh ? item.content<Paint::PaintMesh>() != nullptr
                                                   : item.content<Designer::NodeGraph>() != nullptr;
      })) << reference;
      return item;
    }
    // The default export map (every channel as PNG) with only `enabled` channels on.
    Proj::ProjectSettings exportSettings(std::initializer_list<int> enabled = {0, 1, 2, 3, 4, 5, 6},
                                         uint8_t                    format  = Proj::ExportSlot::Png) {
      Proj::ProjectSettings s = Proj::ProjectSettings::withDefaults();
      s.exportDir             = out;
      // Slots not listed are switched off, whatever their default, and all slots get the same file
      // format. Tests that need a mix change single slots afterwards.
      for(size_t k = 0; k < s.exportMap.size(); ++k) {
        s.exportMap[k].enable = std::find(enabled.begin(), enabled.end(), int(k)) != enabled.end();
        s.exportMap[k].format = format;
      }
      return s;
    }
    std::vector<uint8_t> run(ExportProvider& exporter) {
      std::vector<uint8_t> reports;
      // The callback refers to the local vector, so an exporter must not be run again after this
      // helper returns unless its callback is replaced. If run() throws, the reports are lost,
      // which is why failureOf takes the vector from its caller.
      exporter.progress = [&](uint8_t p) { reports.push_back(p); };
      exporter.run();
      return reports;
    }
    // Runs an export that must fail with std::runtime_error: its message, the reports in `reports`.
    static std::string failureOf(ExportProvider& exporter, std::vector<uint8_t>& reports) {
      exporter.progress = [&](uint8_t p) { reports.push_back(p); };
      try {
        // Catches std::system_error too, since that derives from std::runtime_error. Other
        // exceptions pass through and fail the test.
        exporter.run();
      } catch(const std::runtime_error& e) {
        return e.what();
      }
      ADD_FAILURE() << "no error";
      return {};
    }
    std::vector<std::string> files() const {
      std::vector<std::string> names;
      // Lists whatever is in the folder, including directories and leftover temporaries, so
      // comparing the whole list also proves that nothing extra was left behind. The iteration
      // order is unspecified, hence the sort.
      for(const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    }

    // Declared first and so destroyed last, after the workspace and resources that were built on
    // paths inside it.
    TempDir                    dir;
    std::unique_ptr<Resources> ctx;
    std::unique_ptr<Settings>  settings;
    std::unique_ptr<Workspace> ws;
    fs::path                   out;
};

const char* const Channels[] = {"Albedo", "Normal", "Metallic", "Roughness", "Ambient", "Displacement", "Emmission"};

}

// Two channels over 2 + 1 + 2 tiles make ten files. A set with a single tile, such as Eyes, gets
// no tile number in its name.
TEST_F(Exporting, ImageSetsNameEveryEnabledChannelSetAndTileAndReportProgressPerSet) {
  const ProjectItem robot    = loaded("proj:meshes/robot.dmat");
  auto              exporter = makeExportProvider(exportSettings({0, 3}), robot);
  // The composition is posted when the exporter is made, before run() is called.
  ASSERT_NE(exporter->job(), nullptr);
  EXPECT_EQ(exporter->exportName(), "robot");
  ASSERT_EQ(exporter->targets().size(), 3u);
  EXPECT_EQ(exporter->targets()[2].tiles, (std::vector<int32_t>{1001, 1011}));

  // The reports are 1 at the start, 50 once the composition is done, then 50 + 50 * i / 3 after
  // set i, counted from zero and rounded down: 50, 66 and 83. The closing 100 comes last, so 50
  // appears twice.
  EXPECT_EQ(run(*exporter), (std::vector<uint8_t>{1, 50, 50, 66, 83, 100}));
  const std::vector<std::string> expected = {"robot_Body_Albedo_1001.png",     "robot_Body_Albedo_1002.png",
                                             "robot_Body_Roughness_1001.png",  "robot_Body_Roughness_1002.png",
                                             "robot_Eyes_Albedo.png",          "robot_Eyes_Roughness.png",
                                             "robot_Teeth_Albedo_1001.png",    "robot_Teeth_Albedo_1011.png",
                                             "robot_Teeth_Roughness_1001.png", "robot_Teeth_Roughness_1011.png"};
  EXPECT_EQ(files(), expected);
  // The plan looked at before any work names exactly what was written.
  std::vector<std::string> planned;
  for(const fs::path& file : exporter->plannedFiles())
    planned.push_back(file.lexically_relative(out).string());
  // The plan follows the export's order while files() is sorted by name, so the plan is sorted
  // before the two are compared.
  std::sort(planned.begin(), planned.end());
  EXPECT_EQ(planned, expected);
  EXPECT_EQ(exporter->filesWritten(), expected.size());

  const Tempest::Pixmap albedo((out / "robot_Eyes_Albedo.png").string());
  EXPECT_EQ(albedo.w(), 32u);
  EXPECT_EQ(albedo.format(), Tempest::Pixmap::Format::RGB) << "an 8-bit channel stays 8 bits, without alpha";
  EXPECT_NEAR(valueAt(albedo, 16, 16, 0), 128 / 255.0, 1.0 / 255);
  // Row 12 is off centre on purpose of the comparison: an image turned upside down would show row
  // 19 here, with green 152 instead of 96.
  EXPECT_NEAR(valueAt(albedo, 16, 12, 1), 96 / 255.0, 1.0 / 255);
  EXPECT_NEAR(valueAt(albedo, 16, 16, 2), 0.6, 1.0 / 255);
  // Kept beside the test for a look: the gradient inside the island, dilated around it.
  fs::copy_file(out / "robot_Eyes_Albedo.png", "export_robot_Eyes_Albedo.png", fs::copy_options::overwrite_existing);
  const Tempest::Pixmap rough((out / "robot_Eyes_Roughness.png").string());
  // A grey channel may be stored with one component or three, depending on the formats the device
  // offers, so only the absence of alpha is checked.
  EXPECT_LE(Tempest::Pixmap::componentCount(rough.format()), 3u);
  EXPECT_NEAR(valueAt(rough, 0, 0, 0), Roughness, 1.0 / 255);
}

TEST_F(Exporting, AConstantColourChannelKeepsEveryComponent) {
  auto exporter = makeExportProvider(exportSettings({1}), loaded("proj:meshes/spare.dmat"));
  run(*exporter);
  const Tempest::Pixmap normal((out / "spare_Body_Normal.png").string());
  // A constant channel is written as a single texel, although the set is 32 x 32.
  EXPECT_EQ(normal.w(), 1u);
  // This has to be an assertion: with fewer components, reading component 2 of a one-texel image
  // would run past its data.
  ASSERT_EQ(Tempest::Pixmap::componentCount(normal.format()), 3u);
  EXPECT_NEAR(valueAt(normal, 0, 0, 0), 0.5, 1.0 / 255);
  EXPECT_NEAR(valueAt(normal, 0, 0, 1), 0.5, 1.0 / 255);
  EXPECT_NEAR(valueAt(normal, 0, 0, 2), 1.0, 1.0 / 255);
}

TEST_F(Exporting, ASetNoChunkUsesIsSkippedAndReportsNothing) {
  auto exporter = makeExportProvider(exportSettings({0}), loaded("proj:meshes/spare.dmat"));
  ASSERT_EQ(exporter->targets().size(), 2u);
  EXPECT_FALSE(exporter->targets()[1].used);
  // The unused set is listed among the targets but counts towards the total without reporting: set
  // 0 of 2 gives 50, and the 75 that set 1 would give is absent.
  EXPECT_EQ(run(*exporter), (std::vector<uint8_t>{1, 50, 50, 100}));
  EXPECT_EQ(files(), std::vector<std::string>{"spare_Body_Albedo.png"});
}

TEST_F(Exporting, ANodeMaterialIsNamedByChannelAlone) {
  auto exporter = makeExportProvider(exportSettings({0, 1, 2}, Proj::ExportSlot::Tga), loaded("proj:materials/m.nmat"));
  // A node graph has no texture sets, so the file names carry neither item nor set, and the
  // progress below is that of a single set.
  EXPECT_TRUE(exporter->targets().empty());
  EXPECT_EQ(run(*exporter), (std::vector<uint8_t>{1, 50, 50, 100}));
  const std::vector<std::string> written = files();
  // Only the albedo is certain to be written, since it is the one input the graph connects. The
  // other enabled channels may or may not produce a file, but no other name is allowed.
  EXPECT_TRUE(std::find(written.begin(), written.end(), "Albedo.tga") != written.end());
  for(const std::string& f : written)
    EXPECT_TRUE(f == "Albedo.tga" || f == "Normal.tga" || f == "Metallic.tga") << f;
  const Tempest::Pixmap albedo((out / "Albedo.tga").string());
  EXPECT_NEAR(valueAt(albedo, 0, 0, 0), 0.8, 1.0 / 255);
  EXPECT_NEAR(valueAt(albedo, 0, 0, 1), 0.4, 1.0 / 255);
}

// A mask and a function graph get no job at all, while the broken mesh gets one that fails. All
// three have to end with the same message, so callers need not tell them apart.
TEST_F(Exporting, WhatCannotBeComposedEndsWithLayerComposingFailed) {
  const struct {
      const char* reference;
      bool        posted;
  } cases[] = {
      {"proj:masks/k.nmsk", false},
      {"proj:nodes/f.nfn", false},
      {"proj:meshes/broken.dmat", true},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto exporter = makeExportProvider(exportSettings(), loaded(c.reference));
    EXPECT_EQ(exporter->job() != nullptr, c.posted);
    // Must exist before the export runs, so that the message logged during the run is captured.
    LogCapture           log;
    std::vector<uint8_t> reports;
    EXPECT_EQ(failureOf(*exporter, reports), "layer composing failed");
    // The 50 that marks the end of the wait is still reported before the failure is thrown, and
    // nothing follows it.
    EXPECT_EQ(reports, (std::vector<uint8_t>{1, 50}));
    const auto lines = log.snapshot();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "layer composing failed") != lines.end());
    if(c.posted) {
      EXPECT_EQ(exporter->job()->status(), ItemContent::DiscardResult);
    }
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(Exporting, TilesSharingANumberFailBeforeAnyFileIsWritten) {
  const ProjectItem wide = loaded("proj:meshes/wide.dmat");
  // Both presets name their files by tile number, so both have to refuse the clash.
  for(const uint8_t preset : {Proj::ProjectSettings::ImageFiles, Proj::ProjectSettings::UnityPackage}) {
    SCOPED_TRACE(int(preset));
    Proj::ProjectSettings s = exportSettings();
    s.exportPreset          = preset;
    auto exporter           = makeExportProvider(s, wide);
    EXPECT_EQ(exporter->targets().at(0).tiles, (std::vector<int32_t>{1001, 1011, 1011}));
    try {
      run(*exporter);
      ADD_FAILURE() << "no error";
    } catch(const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "texture set Body has two UV tiles numbered 1011: their files would overwrite each other");
    }
    // Tile 1001 has no clash and comes first, so an empty folder shows that the numbers are
    // compared before the first write.
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(Exporting, ACancelBeforeTheCompositionEndsWritesNothingAndBetweenFilesKeepsWhatWasWritten) {
  const ProjectItem robot = loaded("proj:meshes/robot.dmat");
  {
    auto early = makeExportProvider(exportSettings({0}), robot);
    // Cancelled before run(), the export still reports 1 and 50 but ends quietly: a cancel is not
    // an error and throws nothing.
    early->cancel();
    EXPECT_EQ(run(*early), (std::vector<uint8_t>{1, 50}));
    EXPECT_TRUE(files().empty());
  }
  auto                 late = makeExportProvider(exportSettings({0}), robot);
  std::vector<uint8_t> reports;
  // The report after the first set cancels.
  late->progress = [&](uint8_t p) {
    reports.push_back(p);
    // The third report is the one that follows Body, the first set. Both of its tiles are written
    // by then, and Eyes and Teeth are never started.
    if(reports.size() == 3)
      late->cancel();
  };
  late->run();
  EXPECT_EQ(reports, (std::vector<uint8_t>{1, 50, 50}));
  EXPECT_EQ(files(), (std::vector<std::string>{"robot_Body_Albedo_1001.png", "robot_Body_Albedo_1002.png"}));
}

TEST_F(Exporting, AFileThatCannotBeWrittenIsNamedAndEverythingElseStays) {
  const ProjectItem robot = loaded("proj:meshes/robot.dmat");
  {
    Proj::ProjectSettings missing = exportSettings({0});
    // The plan raises no objection to a missing folder, so the error comes from writing the first
    // file. It is a system_error that names the full path.
    missing.exportDir             = dir / "proj/nowhere";
    auto exporter                 = makeExportProvider(missing, robot);
    try {
      exporter->run();
      ADD_FAILURE() << "no error";
    } catch(const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find((dir / "proj/nowhere/robot_Body_Albedo_1001.png").string()),
                std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "proj/nowhere"));
  }
  // A folder made in place of a later file while the export runs: the files before it stay and
  // are counted, the earlier export of the next one stays as it was, and no temporary is left.
  {
    // The block closes the stream, so the text is on disk before the export starts.
    std::ofstream old(out / "robot_Teeth_Albedo_1011.png", std::ios::binary);
    old << "earlier export";
  }
  auto                 exporter = makeExportProvider(exportSettings({0}), robot);
  std::vector<uint8_t> reports;
  exporter->progress = [&](uint8_t p) {
    reports.push_back(p);
    // The folder has to appear while the export is running. Had it been there from the start, the
    // check of the planned files would have refused the export before any work.
    if(reports.size() == 3) // after the first set
      fs::create_directory(out / "robot_Teeth_Albedo_1001.png");
  };
  try {
    exporter->run();
    ADD_FAILURE() << "no error";
  } catch(const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("robot_Teeth_Albedo_1001.png"), std::string::npos) << e.what();
  }
  // Body 1001, Body 1002 and Eyes were written before the folder stood in the way of the fourth
  // file.
  EXPECT_EQ(exporter->filesWritten(), 3u);
  EXPECT_EQ(files(), (std::vector<std::string>{"robot_Body_Albedo_1001.png", "robot_Body_Albedo_1002.png",
                                               "robot_Eyes_Albedo.png", "robot_Teeth_Albedo_1001.png",
                                               "robot_Teeth_Albedo_1011.png"}));
  EXPECT_EQ(Tempest::Pixmap((out / "robot_Body_Albedo_1001.png").string()).w(), 32u);
  // This file comes after the one that failed, so the export never reached it.
  EXPECT_EQ(readFile(out / "robot_Teeth_Albedo_1011.png"), "earlier export");
}

// Every file the export will write is looked at before anything is composed or replaced: one the
// user protected, wherever it stands in the export's order, stops it at once, named, and the
// earlier export's files stay as they were.
TEST_F(Exporting, AProtectedFileAnywhereInTheExportIsRefusedBeforeAnyWork) {
  const ProjectItem robot = loaded("proj:meshes/robot.dmat");
  const fs::path    kept  = out / "robot_Teeth_Albedo_1001.png"; // the fourth of five files
  const fs::path    first = out / "robot_Body_Albedo_1001.png";
  // Lies outside the output folder, so the link's target does not appear in files().
  const fs::path    away  = dir / "elsewhere.png";
  // Makes the protection; false where this file system cannot hold it.
  const struct {
      // The reason is the text that follows the path in the expected message, so it starts with a
      // space. The last function takes the protection away again, and is empty where removing the
      // folder or pipe is enough.
      const char*           name;
      std::function<bool()> protect;
      std::string           reason;
      std::function<void()> unprotect;
  } cases[] = {
      {"read-only",
       [&] {
         fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       },
       " is read-only", [&] { fs::permissions(kept, fs::perms::owner_all); }},
      {"no bits at all",
       [&] {
         fs::permissions(kept, fs::perms::none);
         return true;
       },
       " is read-only", [&] { fs::permissions(kept, fs::perms::owner_all); }},
      {"immutable", [&] { return ZorvaTest::setInodeFlags(kept, ZorvaTest::Immutable); }, " is immutable",
       [&] { ZorvaTest::setInodeFlags(kept, 0); }},
      {"append-only", [&] { return ZorvaTest::setInodeFlags(kept, ZorvaTest::AppendOnly); }, " can only be appended to",
       [&] { ZorvaTest::setInodeFlags(kept, 0); }},
      {"a folder in its place",
       [&] {
         fs::remove(kept);
         fs::create_directory(kept);
         return true;
       },
       " is a folder", [] {}},
      {"a pipe in its place",
       [&] {
         fs::remove(kept);
         return ::mkfifo(kept.c_str(), 0644) == 0;
       },
       " is not a regular file", [] {}},
      {"a link to a read-only file",
       [&] {
         // The link itself carries no protection. Only its target is read-only, so the check has
         // to follow the link, while the message still names the link.
         fs::remove(kept);
         std::ofstream(away) << "elsewhere";
         fs::permissions(away, fs::perms::owner_read);
         fs::create_symlink(away, kept);
         return true;
       },
       " is read-only", [&] { fs::permissions(away, fs::perms::owner_all); }},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh folder with the same two files. This works only because the
    // case before lifted its protection: an immutable file could not be deleted here.
    fs::remove_all(out);
    fs::create_directories(out);
    for(const fs::path& earlier : {first, kept})
      std::ofstream(earlier, std::ios::binary) << "earlier export";
    if(!c.protect()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": this file system cannot hold it\n";
      // Nothing was protected in this case, so there is nothing to undo before going on.
      continue;
    }
    auto                 exporter = makeExportProvider(exportSettings({0}), robot);
    std::vector<uint8_t> reports;
    EXPECT_EQ(failureOf(*exporter, reports), kept.string() + c.reason);
    // Not even the first report, 1, is sent, which places the refusal ahead of everything else in
    // the run.
    EXPECT_TRUE(reports.empty()) << "refused before the composition was waited for";
    EXPECT_EQ(exporter->filesWritten(), 0u);
    // Lifted before the remaining checks, so the next round can empty the folder even if one of
    // them fails.
    c.unprotect();
    EXPECT_EQ(readFile(first), "earlier export");
    EXPECT_EQ(files(), (std::vector<std::string>{"robot_Body_Albedo_1001.png", "robot_Teeth_Albedo_1001.png"}))
        << "nothing written, no temporary left";
  }
  fs::remove(away);
}

// Channels drawn into another format only when the file format needs fewer bits or no floats; an
// alpha the file cannot hold is left out by the read-back.
TEST_F(Exporting, ChannelsAreConvertedOnlyWhereTheFileFormatNeedsIt) {
  using TF                         = Tempest::TextureFormat;
  using PF                         = Tempest::Pixmap::Format;
  // The rows hold the texture formats this device uses, picked by depth and by component count
  // less one, so index 2 asks for three components and index 0 for one.
  const AttachmentFormats& formats = ctx->attachmentFormats;
  const TF                 rgb8    = formats.rows[AttachmentFormats::Bits8][2];
  struct Case {
      const char* name;
      TF          source;
      uint32_t    w, h;
      uint8_t     slotFormat;
      PF          expected;
      bool        converted;
      float       value[4]; // the source's texels, clamped where they exceed [0, 1]
  };
  // JPEG and TGA take 8 bits per component, so 16-bit sources are converted for them, while PNG
  // takes 16 bits as they are. Floats are always converted, to 16 bits for PNG and 8 for JPEG, and
  // values outside the range are clamped: 1.5 reads back as 1 and -0.5 as 0.
  const Case cases[] = {
      {"16-bit RGBA as JPEG", TF::RGBA16, 16, 8, Proj::ExportSlot::Jpeg, PF::RGB, true, {0.2f, 0.4f, 0.6f, 0.5f}},
      {"16-bit RGBA as PNG", TF::RGBA16, 16, 8, Proj::ExportSlot::Png, PF::RGB16, false, {0.2f, 0.4f, 0.6f, 0.5f}},
      {"16-bit RGBA as TGA", TF::RGBA16, 16, 8, Proj::ExportSlot::Tga, PF::RGB, true, {0.2f, 0.4f, 0.6f, 0.5f}},
      {"8-bit RGB as PNG", rgb8, 16, 8, Proj::ExportSlot::Png, PF::RGB, false, {0.2f, 0.4f, 0.6f, 1.f}},
      {"float outside [0, 1] as PNG",
       TF::RGBA32F,
       4,
       4,
       Proj::ExportSlot::Png,
       PF::RGB16,
       true,
       {1.5f, -0.5f, 0.25f, 2.f}},
      {"float as JPEG", TF::RGBA32F, 4, 4, Proj::ExportSlot::Jpeg, PF::RGB, true, {1.5f, -0.5f, 0.25f, 2.f}},
      {"a 1 x 1 constant",
       formats.rows[AttachmentFormats::Bits8][0],
       1,
       1,
       Proj::ExportSlot::Png,
       formats.rows[AttachmentFormats::Bits8][0] == TF::R8 ? PF::R : PF::RGB,
       false,
       {0.6f, 0.6f, 0.6f, 1.f}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out);
    Proj::ProjectSettings s = exportSettings({0}, c.slotFormat);
    // An empty item is enough because run() is never called. The tile writer gets its texture
    // directly.
    TileExporter          exporter(s, ProjectItem());
    ChannelTargets        tile;
    RenderTarget          source(dev(), c.source, c.w, c.h);
    GpuExec               gpu(*ctx);
    gpu.clear(source, {c.value[0], c.value[1], c.value[2], c.value[3]});
    tile.set(0, std::move(source));
    // With no item and no set name, the file is named by its channel alone, as in Albedo.png.
    exporter.exportTile({}, ChannelSet(), 0, tile, 0);
    EXPECT_EQ(exporter.conversions, c.converted ? 1 : 0);

    const std::string ext = s.exportMap[0].formatName();
    ASSERT_EQ(files(), std::vector<std::string>{"Albedo." + ext});
    const Tempest::Pixmap image((out / ("Albedo." + ext)).string());
    EXPECT_EQ(image.w(), c.w);
    EXPECT_EQ(image.h(), c.h);
    EXPECT_EQ(image.format(), c.expected);
    // One step of the depth actually written, so a 16-bit file that had passed through 8 bits on
    // the way would be caught.
    const double tolerance = Tempest::Pixmap::bytesPerComponent(image.format()) == 2 ? 1.0 / 65535 : 1.0 / 255;
    // Reads the last texel, so an error in row length or size would show. JPEG is allowed one more
    // step because its compression is lossy.
    for(uint32_t k = 0; k < Tempest::Pixmap::componentCount(image.format()); ++k)
      EXPECT_NEAR(valueAt(image, c.w - 1, c.h - 1, k), std::clamp(c.value[k % 3], 0.f, 1.f),
                  tolerance + (c.slotFormat == Proj::ExportSlot::Jpeg ? 1.0 / 255 : 0))
          << k;
  }
}

// A set holding only one of Metallic and Roughness (a node material that writes one) gets the
// other as metallic 0 or roughness 1.
TEST_F(Exporting, AMissingMetallicOrRoughnessStandsInAsItsNeutralValue) {
  using ChannelWriter = ExportUnity;
  struct Writer : ChannelWriter {
      using ChannelWriter::ChannelWriter;
      using ChannelWriter::exportTile;
  };
  // Metallic alone keeps 0.25 and takes roughness 1, which gives smoothness 1 - 1 = 0. Roughness
  // alone takes metallic 0, and its 0.75 gives smoothness 1 - 0.75 = 0.25.
  const struct {
      int   channel;
      float value;
      float metallic, smoothness;
  } cases[] = {
      {2, 0.25f, 0.25f, 0.f},
      {3, 0.75f, 0.f, 0.25f},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    fs::remove_all(out);
    fs::create_directories(out);
    // Both slots are enabled although the tile holds only one of the two, so the other value has
    // to be made up by the exporter.
    Proj::ProjectSettings s = exportSettings({2, 3});
    Writer                exporter(s, ProjectItem(), scripted({}));
    ChannelTargets        tile;
    RenderTarget          only(dev(), ctx->attachmentFormats.rows[AttachmentFormats::Bits8][0], 4, 4);
    GpuExec               gpu(*ctx);
    gpu.clear(only, {c.value, c.value, c.value, c.value});
    tile.set(size_t(c.channel), std::move(only));
    exporter.exportTile({}, ChannelSet(), 0, tile, 0);
    // With no item, set or tile to name it, the package's file name is the extension alone.
    const std::vector<Entry> entries = readPackage(out / ".unitypackage");
    // Four entries for each asset, here the combined map and the material. Entry 2 is the content
    // of the first asset.
    ASSERT_EQ(entries.size(), 8u);
    const Tempest::Pixmap map = decode(entries[2].data);
    EXPECT_EQ(map.w(), 4u);
    EXPECT_NEAR(valueAt(map, 3, 3, 0), c.metallic, 1.0 / 255);
    EXPECT_NEAR(valueAt(map, 3, 3, 1), c.smoothness, 1.0 / 255);
  }
}

// The package of each set and tile holds, in order, the metallic-smoothness map, the other
// textures in channel order and the material, each under its GUID's folder.
TEST_F(Exporting, UnityPackagesHoldTexturesAndAMaterialUnderUniqueGuids) {
  const ProjectItem     robot = loaded("proj:meshes/robot.dmat");
  Proj::ProjectSettings s     = exportSettings();
  s.exportPreset              = Proj::ProjectSettings::UnityPackage;
  // The preset alone decides which exporter is made. The test then builds its own, to control the
  // GUIDs.
  EXPECT_NE(dynamic_cast<ExportUnity*>(makeExportProvider(s, robot).get()), nullptr);

  // The first GUID drawn is words 1 and 2: the metallic map of the first package.
  ExportUnity exporter(s, robot, scripted({1, 2}));
  EXPECT_EQ(run(exporter), (std::vector<uint8_t>{1, 50, 50, 66, 83, 100}));
  EXPECT_EQ(files(), (std::vector<std::string>{"robot_Body_1001.unitypackage", "robot_Body_1002.unitypackage",
                                               "robot_Eyes.unitypackage", "robot_Teeth_1001.unitypackage",
                                               "robot_Teeth_1011.unitypackage"}));

  // Kept across all packages, so a GUID shared by two packages fails just as one repeated within a
  // package does.
  std::set<std::string> folders;
  for(const std::string& f : files()) {
    SCOPED_TRACE(f);
    const std::string        name    = f.substr(0, f.size() - std::string(".unitypackage").size());
    const std::vector<Entry> entries = readPackage(out / f);
    // Seven channels become six textures, since metallic and roughness share one map, and the
    // material makes seven assets of four entries each.
    ASSERT_EQ(entries.size(), 4u * 7);
    const char* const order[] = {"_MetallicGlossMap.png", "_MainTex.png",     "_BumpMap.png", "_OcclusionMap.png",
                                 "_ParallaxMap.png",      "_EmissionMap.png", nullptr};
    std::map<std::string, std::string> guidOf;
    // Asset i takes entries 4 * i to 4 * i + 3: the folder, the path inside the project, the
    // content and the meta text. The material is last, so its content is entry 26.
    for(size_t i = 0; i < 7; ++i) {
      const std::string guid = entries[4 * i].name.substr(0, 32);
      EXPECT_TRUE(TextShape::isHex(guid, 32, false)) << guid;
      EXPECT_TRUE(folders.insert(guid).second) << "a GUID repeats: " << guid;
      EXPECT_EQ(entries[4 * i].name, guid + "/");
      EXPECT_TRUE(entries[4 * i].folder);
      EXPECT_EQ(entries[4 * i + 1].name, guid + "/pathname");
      EXPECT_EQ(entries[4 * i + 2].name, guid + "/asset");
      EXPECT_EQ(entries[4 * i + 3].name, guid + "/asset.meta");
      const std::string file = order[i] != nullptr ? std::string(order[i]) : name + ".mat";
      EXPECT_EQ(entries[4 * i + 1].data, "Assets/" + name + "/" + file);
      guidOf[file] = guid;
      if(order[i] != nullptr) {
        // Only the bump map, third in order, is marked with texture type 1.
        EXPECT_NE(entries[4 * i + 3].data.find(std::string("  textureType: ") + (i == 2 ? "1\n" : "0\n")),
                  std::string::npos);
        EXPECT_FALSE(decode(entries[4 * i + 2].data).isEmpty());
      }
    }
    const std::string yaml = entries[4 * 6 + 2].data;
    EXPECT_NE(yaml.find("  m_Name: " + name + "\n"), std::string::npos);
    // The material has to refer to its textures by the GUIDs of their own folders, collected in
    // the loop above. A mismatch would leave the slot without its texture.
    for(const auto& [property, file] : {std::pair{"_MainTex", "_MainTex.png"},
                                        {"_BumpMap", "_BumpMap.png"},
                                        {"_MetallicGlossMap", "_MetallicGlossMap.png"}}) {
      EXPECT_NE(yaml.find(std::string("    - ") + property +
                          ":\n        m_Texture: {fileID: 2800000, guid: " + guidOf[file] + ", type: 3}\n"),
                std::string::npos)
          << property;
    }
    EXPECT_NE(entries[4 * 6 + 3].data.find("guid: " + guidOf[name + ".mat"] + "\n"), std::string::npos);

    // R is metallic, G the smoothness 1 - roughness.
    const Tempest::Pixmap map = decode(entries[2].data);
    if(name == "robot_Teeth_1011")
      decode(entries[4 + 2].data).save("export_unity_robot_Teeth_1011_MainTex.png");
    EXPECT_EQ(Tempest::Pixmap::componentCount(map.format()), 2u);
    EXPECT_NEAR(valueAt(map, 0, 0, 0), Metallic, 1.0 / 255);
    EXPECT_NEAR(valueAt(map, 0, 0, 1), 1 - Roughness, 1.0 / 255);
  }
  // Five packages of seven assets. Equality shows that no GUID is drawn without being used.
  EXPECT_EQ(exporter.issuedGuids().size(), 5u * 7);

  // The container is what Unity imports: a gzip-compressed tar listing the entries in order,
  // whose texts equal the hand-written fixtures.
  const std::string first = (out / "robot_Body_1001.unitypackage").string();
  // Each 64-bit word is written as 16 hex digits with its lowest byte first, so word 1 begins with
  // 01 and word 2 makes the second half begin with 02.
  const std::string g1    = "01000000000000000200000000000000";
  // Read with the tar command rather than libarchive, as a second opinion on the container and on
  // the order of its entries.
  const std::string list  = ZorvaTest::shellOutput("tar -tzf '" + first + "'");
  const std::string head  = g1 + "/\n" + g1 + "/pathname\n" + g1 + "/asset\n" + g1 + "/asset.meta\n";
  EXPECT_EQ(list.substr(0, head.size()), head);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4 * 7);
  EXPECT_EQ(ZorvaTest::shellOutput("tar -xzOf '" + first + "' " + g1 + "/pathname"),
            "Assets/robot_Body_1001/_MetallicGlossMap.png");
  EXPECT_EQ(ZorvaTest::shellOutput("tar -xzOf '" + first + "' " + g1 + "/asset.meta"),
            readFile(std::string(ZORVA_TEST_DATA) + "/export/texture-meta-0.txt"));
}

TEST_F(Exporting, TheMetallicMapTakesSlotTwoWhateverEnablesItAndSuitsItsFormat) {
  const ProjectItem spare = loaded("proj:meshes/spare.dmat");
  struct Case {
      const char* name;
      int         enabled;
      uint8_t     format;
      const char* extension;
      uint32_t    components;
  };
  // TGA has room for grey metallic in three components with smoothness in alpha. PNG uses two
  // components, metallic and smoothness, and JPEG has no alpha, so smoothness is left out.
  const Case cases[] = {
      {"roughness alone, TGA", 3, Proj::ExportSlot::Tga, "tga", 4},
      {"metallic alone, PNG", 2, Proj::ExportSlot::Png, "png", 2},
      // The encoder writes grey as three equal components.
      {"roughness alone, JPEG", 3, Proj::ExportSlot::Jpeg, "jpeg", 3},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out);
    Proj::ProjectSettings s = exportSettings({c.enabled});
    s.exportPreset          = Proj::ProjectSettings::UnityPackage;
    s.exportMap[2].format   = c.format; // slot 2 decides, enabled or not
    // In the TGA and JPEG cases this differs from slot 2, so taking the format from the roughness
    // slot would be noticed.
    s.exportMap[3].format   = Proj::ExportSlot::Png;
    ExportUnity exporter(s, spare, scripted({}));
    run(exporter);
    const std::vector<Entry> entries = readPackage(out / "spare_Body.unitypackage");
    ASSERT_EQ(entries.size(), 8u) << "the map and the material";
    EXPECT_EQ(entries[1].data, std::string("Assets/spare_Body/_MetallicGlossMap.") + c.extension);
    const Tempest::Pixmap map = decode(entries[2].data);
    EXPECT_EQ(Tempest::Pixmap::componentCount(map.format()), c.components);
    // Metallic shows up even when only roughness is enabled: either of the two switches on the
    // map, and the map takes both values from the tile.
    EXPECT_NEAR(valueAt(map, 0, 0, 0), Metallic, 1.0 / 255);
    if(c.components >= 3) {
      EXPECT_NEAR(valueAt(map, 0, 0, 1), Metallic, 1.0 / 255);
      EXPECT_NEAR(valueAt(map, 0, 0, 2), Metallic, 1.0 / 255);
    } else {
      EXPECT_NEAR(valueAt(map, 0, 0, 1), 1 - Roughness, 1.0 / 255);
    }
    if(c.components == 4) {
      EXPECT_NEAR(valueAt(map, 0, 0, 3), 1 - Roughness, 1.0 / 255);
    }
    // Entry 6 is the content of the second asset, the material.
    const std::string yaml = entries[6].data;
    EXPECT_NE(yaml.find("    - _MetallicGlossMap:\n        m_Texture: {fileID: 2800000, guid: " +
                        entries[0].name.substr(0, 32)),
              std::string::npos);
    // The albedo is not exported here, so its slot in the material holds the null reference
    // instead of a GUID that no package contains.
    EXPECT_NE(yaml.find("    - _MainTex:\n        m_Texture: {fileID: 0}\n"), std::string::npos);
    EXPECT_EQ(exporter.issuedGuids().size(), 2u) << "no GUID for roughness";
  }
}

TEST_F(Exporting, UnityGuidsAreNeverZeroAndNeverRepeat) {
  Proj::ProjectSettings s = exportSettings();
  // Zero words, then the same pair over and over.
  ExportUnity exporter(s, ProjectItem(), scripted({0, 0, 5, 6, 5, 6, 5, 6, ~uint64_t(0), 0, 0, 0, ~uint64_t(0), 0}));
  EXPECT_EQ(exporter.newGuid(), (UnityGuid{5, 6})) << "an all-zero draw is drawn again";
  // The script draws (5, 6) again. That pair is taken, so the first word is raised until the pair
  // is free: (6, 6) now, and on the next draw, with (6, 6) taken too, (7, 6).
  EXPECT_EQ(exporter.newGuid(), (UnityGuid{6, 6}));
  EXPECT_EQ(exporter.newGuid(), (UnityGuid{7, 6}));
  EXPECT_EQ(exporter.newGuid(), (UnityGuid{~uint64_t(0), 0}));
  // The same pair again: one up wraps to zero, which is never issued either.
  EXPECT_EQ(exporter.newGuid(), (UnityGuid{1, 0}));

  // The fixed seed makes the run repeatable. The lambda is mutable because each draw advances the
  // engine it holds.
  ExportUnity seeded(s, ProjectItem(), [engine = std::mt19937_64(42)]() mutable { return engine(); });
  std::set<std::pair<uint64_t, uint64_t>> seen;
  for(int i = 0; i < 1000; ++i) {
    const UnityGuid g = seeded.newGuid();
    EXPECT_TRUE(seen.insert({g.first, g.second}).second);
  }
}

TEST_F(Exporting, PackageNamesThatBreakYamlOrPathsAreMadeSafe) {
  const ProjectItem spare = loaded("proj:meshes/spare.dmat");
  Paint::PaintMesh* doc   = spare.content<Paint::PaintMesh>();
  ASSERT_NE(doc, nullptr);
  // Changes the loaded document in memory, before the exporter is made from it. The name holds a
  // colon, a line break and a climb to the parent folder.
  doc->textureSets[0].name = "a: b\n/../x";
  Proj::ProjectSettings s  = exportSettings({0});
  s.exportPreset           = Proj::ProjectSettings::UnityPackage;
  ExportUnity exporter(s, spare, scripted({}));
  run(exporter);
  // The colon, the line break and both slashes each become an underscore, while spaces and dots
  // stay. Without a slash the two dots are no longer a step up.
  ASSERT_EQ(files(), std::vector<std::string>{"spare_a_ b__.._x.unitypackage"});
  const std::vector<Entry> entries = readPackage(out / files()[0]);
  ASSERT_EQ(entries.size(), 8u);
  // The same cleaned name is used for the folder inside the package and for the material's file.
  EXPECT_EQ(entries[1].data, "Assets/spare_a_ b__.._x/_MainTex.png");
  EXPECT_EQ(entries[5].data, "Assets/spare_a_ b__.._x/spare_a_ b__.._x.mat");
  // The material keeps the name as the user wrote it, since it is text and not a path. It is put
  // in quotes with the line break escaped, because a bare colon or line break would change how the
  // YAML is read.
  EXPECT_NE(entries[6].data.find("  m_Name: \"spare_a: b\\n/../x\"\n"), std::string::npos);
}
