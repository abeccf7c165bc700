// The export dialog with the real exporter and the real workers on the software driver: the
// files it writes, a Unity package, and failures that must never look like success.

#include "tests/eventually.h"
#include "tests/paint/meshfixture.h"
#include "tests/ui/widgets/widgetfixture.h"
#include "tests/ui/window/gpu/execonce.h"

#include "app/foundation/assetkind.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "designer/vecnode.h"
#include "jobs/backgroundworkerset.h"
#include "jobs/exportprovider.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/nodeeffect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/file.h"
#include "platform/ui/button.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "ui/window/dialogs/exportdialog.h"
#include "ui/window/progressbar.h"
#include "ui/window/questionbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace Tempest;
using MeshFixture::addTriangle;
using MeshFixture::vertex;

namespace {

// Drives the export dialog from click to written file inside a temporary folder, with a real
// worker set behind the workspace. The fixture saves small paint documents, each test opens
// project P with its own export settings, and the dialog is then run while the workspace and the
// dialog are polled by hand. A hook on modal loops closes each question box that opens and keeps
// its title in `asked`. The tests read that list as the sign of a refusal or an error, so it has
// to be empty when an export starts. What counts in the end is the content of the export folder.
struct RealExport : ZorvaTest::WidgetTest {
    std::unique_ptr<Settings>    settings;
    std::unique_ptr<Workspace>   ws;
    std::unique_ptr<Window>      window;
    std::vector<std::string>     asked;
    Signal<void(ModalLoop&)>::Id questionHook = 0;

    void SetUp() override {
      WidgetTest::SetUp();
      if(IsSkipped())
        return;
      settings = std::make_unique<Settings>(dir / "settings.json");
      // The mesh is saved before the workspace is built on the std project, so it is already on
      // disk by then.
      writeDoc("std/meshes/shaderball.dmat", Paint::PaintMesh(MeshFixture::sample()));
      ws = std::make_unique<Workspace>(dir.project("std"), std::make_unique<BackgroundWorkerSet>(*res));
      dir.write("P/masks/k.nmsk", R"({"nodes": []})");
      Paint::PaintMesh robot(meshOf("Body"));
      // One layer with one uniform fill per set: the exported colour can be computed by hand from
      // these three numbers.
      for(auto& set : robot.textureSets) {
        auto f      = std::make_unique<Paint::FillEffect>();
        f->color[0] = {0.8f, 0.4f, 0.2f, 1.f};
        set.layers.emplace_back().addEffect(std::move(f));
      }
      writeDoc("P/meshes/robot.dmat", std::move(robot));
      window       = std::make_unique<Window>(1000, 700);
      // The signal fires for every modal loop, not just those of question boxes, so the cast lets
      // anything else on top pass untouched. The work is posted and not done in the signal itself,
      // so that it runs once the loop handles events. The title is read before the box is closed.
      questionHook = SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        Application::post([this] {
          if(auto* box = dynamic_cast<QuestionBox*>(&window->overlay(window->overlaysCount() - 1).widget(0))) {
            asked.push_back(box->title().text());
            box->close();
          }
        });
      });
    }
    // The hook goes first because its handler uses the window through `this`. The window, the
    // workspace and the settings follow, and the base class comes last, since the workspace's
    // workers were built on its resources. After a skipped SetUp the pointers are null and the
    // resets do nothing.
    void TearDown() override {
      SystemApi::onModalLoopStarted().disconnect(questionHook);
      window.reset();
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }

    // Builds a mesh of one triangle with a single material. The material and the chunk share the
    // name `set`, which shows up again in the exported names, as "Body" does in
    // robot_Body_Albedo.png. The texture coordinates run from 0.1 to 0.9 and so stay inside the
    // only tile, (0, 0).
    static Mesh meshOf(const std::string& set) {
      Mesh m;
      m.name    = "robot.fbx";
      auto& mat = m.materials.emplace_back();
      mat.name  = set;
      mat.tiles = {{0, 0}};
      auto& ch  = m.chunks.emplace_back();
      ch.name   = set;
      addTriangle(ch, vertex(0, 0, 0, 0.1f, 0.1f), vertex(1, 0, 0, 0.9f, 0.1f), vertex(0, 1, 0, 0.5f, 0.9f));
      return m;
    }
    // Takes the document as an rvalue because it changes it: each texture set is set to 32 x 32
    // before saving. The parent folder is made first, so callers may name folders that do not
    // exist yet.
    void writeDoc(const std::string& rel, Paint::PaintMesh&& doc) {
      for(auto& set : doc.textureSets) {
        set.format.width  = 32;
        set.format.height = 32;
      }
      fs::create_directories((dir / rel).parent_path());
      doc.save(dir / rel, &dev());
    }
    // Opens P with the project file's text and waits until the item's document is loaded.
    ProjectItem openLoaded(const std::string& projectText, const std::string& reference) {
      // The check is an EXPECT because the ASSERT macros return without a value, which a function
      // returning an item cannot do.
      EXPECT_TRUE(ws->openProject(dir.project("P", projectText)));
      const ProjectItem item = ws->resolveReference(reference);
      // Only paint meshes are waited for; a mask item is returned at once. The content pointer
      // stays null until a poll has delivered the loaded document.
      if(item.kind() == AssetKind::PaintMesh) {
        EXPECT_TRUE(TestEnv::eventually([&] {
          ws->poll();
          return item.content<Paint::PaintMesh>() != nullptr;
        }));
      }
      return item;
    }
    // Makes a project text with three channels of which two are enabled, so a complete export in
    // the "files" preset writes two images, and Metallic must never appear among them.
    std::string projectWith(const fs::path& exportDir, const char* preset = "files") const {
      return R"({"export_preset": ")" + std::string(preset) + R"(", "export_dir": ")" + exportDir.string() +
             R"(", "export_map": [{"name": "Albedo", "enable": true, "format": "PNG"},
             {"name": "Normal", "enable": true, "format": "JPEG"}, {"name": "Metallic", "enable": false}]})";
    }
    // Starts the export and polls as the timer does until it is done or the dialog closed.
    void exportWith(ExportDialog& d) {
      // The wait ends on Done or on the first question box, so a failure does not have to run into
      // the timeout. A title left in `asked` by an earlier run would end it at the first poll and
      // take the failure path; callers that export twice must clear the list in between.
      ZorvaTest::execActing(d, [&] {
        d.actionButton().onClick();
        EXPECT_TRUE(TestEnv::eventually([&] {
          ws->poll();
          d.pollExport();
          return d.state() == ExportDialog::Done || !asked.empty();
        }));
        if(d.state() == ExportDialog::Done)
          d.actionButton().onClick();
        else
          d.close(); // a failure leaves the dialog open with its settings
      });
    }
    // Sorted, since a directory is listed in no particular order. With the error code, a folder
    // that is missing gives an empty list instead of an exception, so an empty result alone does
    // not prove that the folder exists.
    std::vector<std::string> files(const fs::path& folder) const {
      std::vector<std::string> names;
      std::error_code          ec;
      for(const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    }
};

TEST_F(RealExport, ImageFilesAreNamedByItemSetAndChannel) {
  if(IsSkipped())
    return;
  const fs::path    out  = dir / "out";
  const ProjectItem item = openLoaded(projectWith(out), "P:meshes/robot.dmat");
  fs::create_directories(out);
  ExportDialog d(item, *item.projectSettings());
  exportWith(d);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_EQ(files(out), (std::vector<std::string>{"robot_Body_Albedo.png", "robot_Body_Normal.jpeg"}));
  // A fill of one colour composes into a constant channel, written as one pixel.
  Pixmap albedo((out / "robot_Body_Albedo.png").string());
  // The size and the component count are asserted because the three bytes read below must exist.
  ASSERT_EQ(albedo.w(), 1u);
  EXPECT_EQ(albedo.h(), 1u);
  ASSERT_EQ(Pixmap::componentCount(albedo.format()), 3u) << "the colour keeps its three components";
  const auto* px = static_cast<const uint8_t*>(albedo.data());
  // The fill (0.8, 0.4, 0.2) should come back as 204, 102 and 51, with one step left for rounding.
  // That also shows the colour reaches the file without a change of colour space.
  EXPECT_NEAR(px[0], 0.8 * 255, 1.0);
  EXPECT_NEAR(px[1], 0.4 * 255, 1.0);
  EXPECT_NEAR(px[2], 0.2 * 255, 1.0);
}

TEST_F(RealExport, TheUnityPresetWritesOneGzipCompressedPackage) {
  if(IsSkipped())
    return;
  const fs::path    out  = dir / "out";
  const ProjectItem item = openLoaded(projectWith(out, "unity"), "P:meshes/robot.dmat");
  fs::create_directories(out);
  ExportDialog d(item, *item.projectSettings());
  exportWith(d);
  EXPECT_TRUE(asked.empty()) << asked.front();
  // The same two channels are enabled as for image files, yet no loose image may lie beside the
  // package.
  ASSERT_EQ(files(out), (std::vector<std::string>{"robot_Body.unitypackage"}));
  std::ifstream in(out / "robot_Body.unitypackage", std::ios::binary);
  unsigned char magic[2] = {};
  // These two bytes open every gzip stream. The array starts as zeros, so a file that is too short
  // fails the checks too.
  in.read(reinterpret_cast<char*>(magic), 2);
  EXPECT_EQ(magic[0], 0x1f);
  EXPECT_EQ(magic[1], 0x8b);
}

TEST_F(RealExport, FailuresEndInAnErrorAndNeverInDone) {
  if(IsSkipped())
    return;
  struct Case {
      std::string reference;
      fs::path    exportDir;
      std::string startsWith;
  };
  const fs::path blocked = dir / "blocked";
  // A file where the export folder should be: nothing can be written below it.
  std::ofstream(blocked) << "x";
  // An image of an earlier export that the user protected: not written over.
  const fs::path guarded = dir / "guarded";
  const fs::path kept    = guarded / "robot_Body_Albedo.png";
  fs::create_directories(guarded);
  std::ofstream(kept) << "kept";
  // Without further options this replaces the permissions, so no write bit is left for anyone.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Case cases[] = {
      // Refused before any work: no folder to make the export folder in.
      {"P:meshes/robot.dmat", dir / "missing" / "deeper",
       "Export directory does not exist, nor does its parent folder: "},
      {"P:meshes/robot.dmat", blocked / "out",
       "Export directory cannot be made: " + blocked.string() + " is a file, not a folder"},
      {"P:masks/k.nmsk", dir / "out", "Export error: layer composing failed\nNo file was written"},
      {"P:meshes/robot.dmat", guarded, "Export refused, nothing was written: " + kept.string() + " is read-only"},
  };
  for(const Case& c : cases) {
    // A title from the previous case would end this case's wait too early and spoil the count of
    // one.
    asked.clear();
    // Each case opens P again with another export folder, so the previous project is closed first.
    ws->closeAll();
    const ProjectItem item = openLoaded(projectWith(c.exportDir), c.reference);
    ExportDialog      d(item, *item.projectSettings());
    exportWith(d);
    ASSERT_EQ(asked.size(), 1u) << c.reference << " " << c.exportDir;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(asked[0].rfind(c.startsWith, 0), 0u) << asked[0];
    // "Export error: " has 14 characters, so a bare heading without a reason would fail here.
    EXPECT_GT(asked[0].size(), std::string("Export error: ").size()) << "the reason is given";
    EXPECT_NE(d.state(), ExportDialog::Done);
  }
  fs::permissions(kept, fs::perms::owner_write, std::filesystem::perm_options::add);
  std::ifstream     in(kept);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "kept");
}

// A protected file that is not the export's first is found before the exporter is even made:
// nothing is composed, and the earlier export's files, before it too, stay as they were.
TEST_F(RealExport, AProtectedFileIsRefusedBeforeTheExporterIsMade) {
  if(IsSkipped())
    return;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  std::ofstream(out / "robot_Body_Albedo.png") << "earlier";
  const fs::path kept = out / "robot_Body_Normal.jpeg";
  std::ofstream(kept) << "kept";
  fs::permissions(kept, fs::perms::owner_read);
  const ProjectItem item = openLoaded(projectWith(out), "P:meshes/robot.dmat");
  int               made = 0;
  // Counts the calls and still makes the real exporter, so a check that came too late would show
  // in the count and could also overwrite the earlier image.
  ExportDialog      d(item, *item.projectSettings(), [&](const Proj::ProjectSettings& s, const ProjectItem& it) {
    ++made;
    return makeExportProvider(s, it);
  });
  exportWith(d);
  EXPECT_EQ(asked, std::vector<std::string>{"Export refused, nothing was written: " + kept.string() + " is read-only"});
  EXPECT_EQ(made, 0);
  EXPECT_EQ(d.state(), ExportDialog::Idle);
  fs::permissions(kept, fs::perms::owner_all);
  EXPECT_EQ(files(out), (std::vector<std::string>{"robot_Body_Albedo.png", "robot_Body_Normal.jpeg"}));
  std::stringstream albedo, normal;
  // The temporary stream lives until the end of the statement, long enough for its buffer to be
  // copied.
  albedo << std::ifstream(out / "robot_Body_Albedo.png").rdbuf();
  normal << std::ifstream(kept).rdbuf();
  EXPECT_EQ(albedo.str(), "earlier");
  EXPECT_EQ(normal.str(), "kept");
}

TEST_F(RealExport, ACancelWhileTheCompositionWaitsForACompileReturnsAndWritesNothing) {
  if(IsSkipped())
    return;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  ASSERT_TRUE(ws->openProject(dir.project("P", projectWith(out))));
  // A node material whose bytecode the composition must wait for.
  {
    Designer::NodeGraph g;
    auto                colour   = std::make_unique<Designer::Vec3Node>();
    colour->value                = {0.8f, 0.4f, 0.2f, 1.f};
    // The plain pointer is taken before the move, since `colour` is null afterwards while the node
    // lives on in the graph.
    const Designer::Node* source = colour.get();
    g.addNode(std::move(colour));
    g.addConnection(source, 0, g.nodes.front().get(), 0);
    fs::create_directories(dir / "P/materials");
    Tempest::WFile file(dir / "P/materials/m.nmat");
    g.save(file);
  }
  // The material must be known to the project before the painted document can refer to it; the
  // second refresh below does the same for the document itself.
  ws->refreshProjects();
  Paint::PaintMesh painted(meshOf("Body"));
  painted.textureSets[0].layers.emplace_back().addEffect(
      std::make_unique<Paint::NodeMaterialEffect>(ws->resolveReference("P:materials/m.nmat")));
  writeDoc("P/meshes/painted.dmat", std::move(painted));
  ws->refreshProjects();
  const ProjectItem item = ws->resolveReference("P:meshes/painted.dmat");
  // Waits only for the document, not for the material's compile, which the export is meant to meet
  // unfinished.
  ASSERT_TRUE(TestEnv::eventually([&] {
    ws->poll();
    return item.content<Paint::PaintMesh>() != nullptr;
  }));

  ExportDialog d(item, *item.projectSettings());
  ZorvaTest::execActing(d, [&] {
    d.actionButton().onClick();
    ASSERT_EQ(d.state(), ExportDialog::Running);
    // Cancel at once, before any delivery of the compile: the wait ends and the thread is joined.
    d.actionButton().onClick();
    EXPECT_EQ(d.state(), ExportDialog::Idle);
    EXPECT_EQ(d.actionButton().text(), "Start export");
    d.close();
  });
  EXPECT_TRUE(asked.empty());
  // The folder was made at the start, so the empty list means that nothing was written, not that
  // the folder is missing.
  EXPECT_TRUE(files(out).empty());
}

}
