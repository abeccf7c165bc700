#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "app/workspace.h"
#include "platform/core/log.h"

#include "standin.h"
#include "workspacefixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct LoadingFixture : WorkspaceTest {
    int replacing = 0;

    void SetUp() override {
      WorkspaceTest::SetUp();
      ws->onTexturesReplacing.connect([this] { ++replacing; });
      // Files here are read as soon as they change: waiting for a file still being written has
      // tests of its own, on the loop's clock.
      ws->fileSettling().setQuietPeriod(0);
    }

    ProjectItem item(const std::string& rel, const std::string& text = "on disk") {
      return ProjectItem(ws->itemStorage({}, dir.write(rel, text)), 0, 0);
    }
    static ItemStorage& st(const ProjectItem& it) { return it.storageRef(); }

    // What the loader delivers for a graph item, read at file time `time`.
    static bool deliverGraph(const ProjectItem& it, int value, uint64_t time) {
      ItemContent r;
      r.graph = standIn<Designer::NodeGraph>(value);
      return st(it).applyGraph(std::move(r), time);
    }
    static int graphValue(const ProjectItem& it) {
      int  v  = -1;
      auto fn = [&](StandIn& g) { v = g.value; };
      it.visit(contentTypeId<Designer::NodeGraph>(), standInVisitor(fn), ProjectItem::Read);
      return v;
    }
    // Rewrites a file so that its stamp surely changes.
    void rewrite(const ProjectItem& it, const std::string& text) {
      const uint64_t before = st(it).lastWriteTime();
      for(int i = 0; i < 100 && st(it).lastWriteTime() == before; ++i) {
        std::ofstream(it.path(), std::ios::binary) << text << std::string(size_t(i), ' ');
        std::this_thread::sleep_for(1ms);
      }
      ASSERT_NE(st(it).lastWriteTime(), before);
    }
};

}

TEST_F(LoadingFixture, SameLoadDeliveredTwiceAppliesOnce) {
  ProjectItem    it   = item("m.nmat");
  const uint64_t time = st(it).lastWriteTime();
  ASSERT_TRUE(deliverGraph(it, 1, time));
  const int32_t rev = st(it).revision();
  EXPECT_FALSE(deliverGraph(it, 2, time));
  EXPECT_EQ(st(it).revision(), rev);
  EXPECT_EQ(graphValue(it), 1);
  EXPECT_FALSE(st(it).isLoadPending());
}

TEST_F(LoadingFixture, FileRewrittenDuringLoadIsLoadedAgain) {
  ProjectItem    it      = item("m.nmat");
  const uint64_t started = st(it).lastWriteTime();
  rewrite(it, "newer content");
  workers->clearCounts();
  ASSERT_TRUE(deliverGraph(it, 1, started));
  EXPECT_EQ(st(it).status(), ItemContent::GraphLoaded);
  EXPECT_TRUE(st(it).isLoadPending());
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1);
  // The reload of the newer file is applied although the old one already was.
  EXPECT_TRUE(deliverGraph(it, 2, st(it).lastWriteTime()));
  EXPECT_EQ(graphValue(it), 2);
  EXPECT_FALSE(st(it).isLoadPending());
}

// A reload that cannot be posted is logged with the item's name and tried again by the next
// rescan, instead of staying pending forever.
TEST_F(LoadingFixture, AReloadThatCannotBePostedIsTriedAgain) {
  ProjectItem it = item("m.nmat");
  deliverGraph(it, 1, st(it).lastWriteTime());
  rewrite(it, "changed");
  std::vector<std::string> lines;
  Tempest::Log::setOutputCallback([&](Tempest::Log::Mode, const char* m) { lines.push_back(m); });
  workers->failLoadPosts = true;
  it.reloadIfChanged();
  Tempest::Log::setOutputCallback({});
  EXPECT_FALSE(st(it).isLoadPending());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "unable to reload \"m.nmat\": the loader is gone");

  workers->failLoadPosts = false;
  it.reloadIfChanged();
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1);
  EXPECT_TRUE(st(it).isLoadPending());
}

TEST_F(LoadingFixture, ReloadIfChanged) {
  ProjectItem it = item("m.nmat");
  // Never loaded: its load is already pending, nothing more is asked.
  it.reloadIfChanged();
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 0);

  deliverGraph(it, 1, st(it).lastWriteTime());
  it.reloadIfChanged();
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 0);

  rewrite(it, "changed");
  it.reloadIfChanged();
  it.reloadIfChanged();
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1);
  EXPECT_TRUE(st(it).isLoadPending());

  // A reloaded document raises the revision, so derived content is rebuilt.
  const int32_t rev = st(it).revision();
  deliverGraph(it, 2, st(it).lastWriteTime());
  EXPECT_EQ(st(it).revision(), rev + 1);
}

TEST_F(LoadingFixture, RestoreForgetsContent) {
  ProjectItem it = item("m.nmat");
  deliverGraph(it, 1, st(it).lastWriteTime());
  st(it).setStatus(-1);
  int delivered = 0;
  ws->onResultsDelivered.connect([&] { ++delivered; });
  it.restoreSafe();
  EXPECT_EQ(st(it).status(), ItemContent::NotLoaded);
  EXPECT_TRUE(st(it).isLoadPending());
  EXPECT_EQ(delivered, 1);
  workers->clearCounts();
  EXPECT_EQ(graphValue(it), -1);
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1);
  // The unchanged file is applied again.
  EXPECT_TRUE(deliverGraph(it, 5, st(it).lastWriteTime()));
  EXPECT_EQ(graphValue(it), 5);
}

TEST_F(LoadingFixture, TexturesReplacingSignal) {
  ProjectItem png   = item("a.png");
  auto        image = [&](int v) {
    ItemContent r;
    r.image = standIn<Tempest::Texture2d>(v);
    st(png).applyImage(std::move(r), 1000 + uint64_t(v));
  };
  image(1);
  EXPECT_EQ(replacing, 0); // nothing was drawn yet
  image(2);
  EXPECT_EQ(replacing, 1);

  ProjectItem mesh = item("m.dmat");
  ItemContent r;
  r.paintMesh = standIn<Paint::PaintMesh>(1);
  st(mesh).applyPaintMesh(std::move(r), 7);
  EXPECT_EQ(replacing, 2);

  ProjectItem graph = item("m.nmat");
  deliverGraph(graph, 1, 9);
  EXPECT_EQ(replacing, 2);
  ItemContent code;
  code.bytecode = standIn<Designer::MaterialBytecode>(1);
  st(graph).applyBytecode(std::move(code), st(graph).revision());
  EXPECT_EQ(replacing, 3);
  ItemContent first, second;
  first.materialChannels  = standIn<ChannelSet>(1);
  second.materialChannels = standIn<ChannelSet>(2);
  st(graph).applyMaterialResult(std::move(first), 1);
  EXPECT_EQ(replacing, 3); // nothing to replace yet
  st(graph).applyMaterialResult(std::move(second), 1);
  EXPECT_EQ(replacing, 4);
}

TEST_F(LoadingFixture, ComposedResultsReplaceOneSetOrAll) {
  ProjectItem mesh = item("m.dmat");
  ItemContent doc;
  doc.paintMesh = standIn<Paint::PaintMesh>(1);
  st(mesh).applyPaintMesh(std::move(doc), 1);

  auto result = [](uint64_t set, std::initializer_list<int> values) {
    ItemContent r;
    r.setIndex = set;
    for(int v : values)
      r.composed.push_back(standIn<ChannelSet>(v));
    return r;
  };
  auto values = [&] {
    std::vector<int> out;
    for(const auto& s : *mesh.content<ItemContent::ComposedSets>())
      out.push_back(asStandIn(s)->value);
    return out;
  };
  st(mesh).applyComposed(result(ItemContent::AllSets, {1, 2, 3}));
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
  st(mesh).applyComposed(result(2, {0, 0, 30}));
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 30}));
  // A result that lacks the set it names changes nothing.
  st(mesh).applyComposed(result(1, {}));
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 30}));
  st(mesh).applyComposed(result(ItemContent::AllSets, {4, 5}));
  EXPECT_EQ(values(), (std::vector<int>{4, 5}));
}

TEST_F(LoadingFixture, BakedMapsMergeIntoTheirSet) {
  ProjectItem mesh = item("m.dmat");
  ItemContent doc;
  doc.paintMesh = standIn<Paint::PaintMesh>(1);
  doc.meshMaps  = standIn<Paint::MeshMaps>(1);
  st(mesh).applyPaintMesh(std::move(doc), 1);
  const int32_t rev = st(mesh).revision();

  ItemContent baked;
  baked.setIndex                                         = 1;
  baked.meshMaps                                         = standIn<Paint::MeshMaps>(1);
  const_cast<StandIn*>(asStandIn(baked.meshMaps))->slots = {{0, 10}, {1, 11}};
  st(mesh).applyMeshMaps(std::move(baked));
  std::vector<std::pair<size_t, int>> slots;
  auto                                fn = [&](StandIn& maps) { slots = maps.slots; };
  ASSERT_EQ(mesh.visit(contentTypeId<Paint::MeshMaps>(), standInVisitor(fn), ProjectItem::Read), 0);
  EXPECT_EQ(slots, (std::vector<std::pair<size_t, int>>{{1, 11}}));
  EXPECT_EQ(st(mesh).revision(), rev);
}

namespace {

enum class State { Fresh, Loaded, JobFailed, LoadFailed, ReloadFailed };

struct SaveCase {
    const char* name;
    const char* file;
    State       state;
    bool        written;
};

class SaveRules : public LoadingFixture, public ::testing::WithParamInterface<SaveCase> {};

}

TEST_P(SaveRules, PerKindAndStatus) {
  const auto& c  = GetParam();
  ProjectItem it = item(c.file, "on disk");
  auto&       s  = st(it);
  if(c.state != State::Fresh && c.state != State::LoadFailed) {
    ItemContent r;
    switch(it.kind()) {
    case AssetKind::Project:
      r.settings = ContentPtr<Proj::ProjectSettings>::make(Proj::ProjectSettings::withDefaults());
      s.applyProjectSettings(std::move(r), s.lastWriteTime());
      break;
    case AssetKind::Text:
      r.text = "text";
      s.applyText(std::move(r), s.lastWriteTime());
      break;
    case AssetKind::Image:
      r.image = standIn<Tempest::Texture2d>(1);
      s.applyImage(std::move(r), s.lastWriteTime());
      break;
    case AssetKind::PaintMesh:
      r.paintMesh = standIn<Paint::PaintMesh>(5);
      s.applyPaintMesh(std::move(r), s.lastWriteTime());
      break;
    default:
      r.graph = standIn<Designer::NodeGraph>(6);
      s.applyGraph(std::move(r), s.lastWriteTime());
    }
  }
  if(c.state == State::JobFailed || c.state == State::LoadFailed)
    s.setStatus(-1);
  if(c.state == State::ReloadFailed) {
    rewrite(it, "changed by someone else");
    it.reloadIfChanged();
    s.setStatus(-2);
  }
  const std::string before = readFile(it.path());
  // An old folder time shows whether anything was created in the folder, even briefly (a
  // change there makes the project rescan).
  const fs::path           folder = it.path().parent_path();
  const fs::file_time_type old    = fs::last_write_time(folder) - std::chrono::hours(1);
  fs::last_write_time(folder, old);

  ProjectItem::SaveReport report;
  EXPECT_EQ(it.saveSafe(&report), c.written);
  // A document that writes nothing says why; kinds never written have nothing to say.
  const bool neverWritten = it.kind() == AssetKind::Text || it.kind() == AssetKind::Image;
  EXPECT_EQ(report.reason.empty(), c.written || neverWritten) << report.reason;
  if(c.written) {
    EXPECT_NE(readFile(it.path()), before);
  } else {
    EXPECT_EQ(readFile(it.path()), before);
    EXPECT_EQ(fs::last_write_time(folder), old) << "nothing to write touches nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SaveRules,
                         ::testing::Values(SaveCase{"settingsLoaded", "p.rpro", State::Loaded, true},
                                           SaveCase{"settingsAfterFailedJob", "p.rpro", State::JobFailed, true},
                                           SaveCase{"graphLoaded", "m.nmat", State::Loaded, true},
                                           SaveCase{"maskLoaded", "m.nmsk", State::Loaded, true},
                                           SaveCase{"functionLoaded", "f.nfn", State::Loaded, true},
                                           SaveCase{"meshLoaded", "m.dmat", State::Loaded, true},
                                           SaveCase{"graphNotLoaded", "m.nmat", State::Fresh, false},
                                           SaveCase{"graphLoadFailed", "m.nmat", State::LoadFailed, false},
                                           SaveCase{"graphReloadFailed", "m.nmat", State::ReloadFailed, false},
                                           SaveCase{"textNeverWritten", "n.txt", State::Loaded, false},
                                           SaveCase{"imageNeverWritten", "a.png", State::Loaded, false}),
                         [](const auto& info) { return info.param.name; });

// A file the user protected (no write permission) is not replaced, although its folder would let
// the save rename over it: the save says why, and nothing of it happens. Once writable, it saves.
TEST_F(LoadingFixture, AReadOnlyFileIsNotWrittenOver) {
  for(const char* file : {"p.rpro", "m.nmat", "m.dmat"})
    for(const fs::perms mode :
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perms::none}) {
      SCOPED_TRACE(std::string(file) + (mode == fs::perms::none ? ", mode 000" : ", mode 444"));
      ProjectItem it = item(file, "on disk");
      auto&       s  = st(it);
      ItemContent r;
      if(it.kind() == AssetKind::Project) {
        r.settings = ContentPtr<Proj::ProjectSettings>::make(Proj::ProjectSettings::withDefaults());
        s.applyProjectSettings(std::move(r), s.lastWriteTime());
      } else if(it.kind() == AssetKind::PaintMesh) {
        r.paintMesh = standIn<Paint::PaintMesh>(5);
        s.applyPaintMesh(std::move(r), s.lastWriteTime());
      } else {
        r.graph = standIn<Designer::NodeGraph>(6);
        s.applyGraph(std::move(r), s.lastWriteTime());
      }
      fs::permissions(it.path(), mode);
      const fs::path           folder = it.path().parent_path();
      const fs::file_time_type old    = fs::last_write_time(folder) - std::chrono::hours(1);
      fs::last_write_time(folder, old);

      ProjectItem::SaveReport report;
      EXPECT_FALSE(it.saveSafe(&report));
      EXPECT_EQ(report.reason, "the file is read-only");
      EXPECT_FALSE(report.changedOnDisk);
      EXPECT_EQ(fs::status(it.path()).permissions() & fs::perms::all, mode) << "the protection stays";
      EXPECT_EQ(fs::last_write_time(folder), old) << "no temporary was made";
      fs::permissions(it.path(), fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(readFile(it.path()), "on disk");

      EXPECT_TRUE(it.saveSafe(&report)) << "the document stays to be saved: " << report.reason;
      EXPECT_NE(readFile(it.path()), "on disk");
    }
}

TEST_F(LoadingFixture, SavedContentAndNoReloadOfOwnWrite) {
  ProjectItem it = item("p.rpro", "{}");
  ItemContent r;
  r.settings               = ContentPtr<Proj::ProjectSettings>::make(Proj::ProjectSettings::withDefaults());
  r.settings->exportPreset = Proj::ProjectSettings::UnityPackage;
  st(it).applyProjectSettings(std::move(r), st(it).lastWriteTime());
  ASSERT_TRUE(it.saveSafe());
  EXPECT_NE(readFile(it.path()).find("\"export_preset\":\"unity\""), std::string::npos);
  workers->clearCounts();
  it.reloadIfChanged();
  EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 0);
  EXPECT_FALSE(st(it).isLoadPending());
}

// The folder watcher makes the UI thread look at the file while the save that wrote it, on a
// worker, is still taking note of its time. That look must not take the program's own write for
// a change on disk: the load it asked for would replace the document, and with it every edit
// made since the save and the editor's history.
TEST_F(LoadingFixture, ARescanDuringTheOwnSaveLoadsNothing) {
  ProjectItem it = item("m.nmat");
  ASSERT_TRUE(deliverGraph(it, 1, st(it).lastWriteTime()));
  for(int round = 0; round < 300; ++round) {
    std::atomic<bool> saved{false};
    std::thread       saver([&] {
      EXPECT_TRUE(it.saveSafe());
      saved = true;
    });
    // The loader reads the file as soon as a load is asked for, and delivers at once.
    while(!saved) {
      it.reloadIfChanged();
      if(st(it).isLoadPending())
        deliverGraph(it, 2, st(it).lastWriteTime());
    }
    saver.join();
    it.reloadIfChanged();
    ASSERT_FALSE(st(it).isLoadPending()) << "round " << round;
    // What a load asked for meanwhile would deliver: the file as the save left it.
    ASSERT_FALSE(deliverGraph(it, 2, st(it).lastWriteTime())) << "round " << round;
    ASSERT_EQ(graphValue(it), 1) << "round " << round;
  }
}

TEST_F(LoadingFixture, FailedSaveKeepsTheFileAndReportsIt) {
  ProjectItem it = item("m.nmat", "the user's graph");
  ItemContent r;
  r.graph                                            = standIn<Designer::NodeGraph>(3);
  const_cast<StandIn*>(asStandIn(r.graph))->failSave = true;
  st(it).applyGraph(std::move(r), st(it).lastWriteTime());

  {
    LogCapture log(Tempest::Log::Error);
    EXPECT_FALSE(it.saveSafe());
    EXPECT_EQ(log.lines, std::vector<std::string>{"unable to save file: \"m.nmat\""});
  }
  EXPECT_EQ(readFile(it.path()), "the user's graph");
  size_t files = 0;
  for(const auto& e : fs::directory_iterator(it.path().parent_path()))
    files += e.path().filename() == "m.nmat" ? 1 : 0;
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(st(it).lock.state(), 0);
}

TEST_F(LoadingFixture, SaveIntoVanishedFolderIsReported) {
  ProjectItem it = item("gone/m.nmat");
  deliverGraph(it, 1, st(it).lastWriteTime());
  fs::remove_all(dir / "gone");
  EXPECT_FALSE(it.saveSafe());
}

#ifndef NDEBUG
TEST_F(LoadingFixture, SaveInsideWriteVisitIsCaughtInDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ProjectItem it = item("m.nmat");
  deliverGraph(it, 1, st(it).lastWriteTime());
  auto edit = [&](StandIn&) { it.saveSafe(); };
  EXPECT_DEATH(it.visit(contentTypeId<Designer::NodeGraph>(), standInVisitor(edit), ProjectItem::Write),
               "exclusive holder");
}
#endif

namespace {

// The editors as the editor area answers for them, and what the item tells them.
struct OutsideChangeFixture : LoadingFixture {
    ItemRegistry::EditorHold  hold;
    int                       asked = 0, replaced = 0;
    std::vector<std::string>  failures;
    Tempest::ScopedConnection holdConnection, askedConnection, replacedConnection, failedConnection;

    void SetUp() override {
      LoadingFixture::SetUp();
      holdConnection     = ws->askEditorHold.connectScoped([this](const ProjectItem&, ItemRegistry::EditorHold& h) {
        h.open    = h.open || hold.open;
        h.unsaved = h.unsaved || hold.unsaved;
      });
      askedConnection    = ws->onOutsideChange.connectScoped([this](const ProjectItem&) { ++asked; });
      replacedConnection = ws->onDocumentReplaced.connectScoped([this](const ProjectItem&) { ++replaced; });
      failedConnection   = ws->onReloadFailed.connectScoped(
          [this](const ProjectItem&, const std::string& reason) { failures.push_back(reason); });
    }
};

}

// A file changed by another program replaces a document nobody edits at once; over unsaved
// edits it waits, asked once however often the change is seen, for the user to choose.
TEST_F(OutsideChangeFixture, UnsavedEditsAreReplacedOnlyByChoice) {
  enum class Answer { None, LoadFile, KeepEdits };
  struct Case {
      const char* name;
      bool        open, unsaved;
      Answer      answer;
      int         value; // the document's after the answer
      int         asked; // questions
      const char* saved; // the file after a save that follows
  };
  const Case cases[] = {
      {"not open", false, false, Answer::None, 2, 0, "standin 2"},
      {"open without edits", true, false, Answer::None, 2, 0, "standin 2"},
      {"unsaved, the file chosen", true, true, Answer::LoadFile, 2, 1, "standin 2"},
      {"unsaved, the edits kept", true, true, Answer::KeepEdits, 1, 1, "standin 1"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked = replaced = 0;
    hold             = {c.open, c.unsaved};
    ProjectItem it   = item(std::string(c.name) + ".nmat");
    ASSERT_TRUE(deliverGraph(it, 1, st(it).lastWriteTime()));
    EXPECT_EQ(replaced, 0) << "a first load replaces nothing";

    rewrite(it, "written by another program");
    workers->clearCounts();
    it.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1);
    const uint64_t changed = st(it).lastWriteTime();
    deliverGraph(it, 2, changed);
    // The watcher may see the same change again, and a load asked before may still arrive.
    for(int rescan = 0; rescan < 3; ++rescan)
      it.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1) << "the waiting read stands for the change";
    EXPECT_FALSE(deliverGraph(it, 2, changed));
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(st(it).hasOutsideChange(), c.answer != Answer::None);
    if(c.answer != Answer::None) {
      EXPECT_EQ(graphValue(it), 1) << "the edits stay until the answer";
      EXPECT_EQ(replaced, 0);
      if(c.answer == Answer::LoadFile)
        st(it).loadOutsideChange();
      else
        st(it).keepEditsOverOutsideChange();
      EXPECT_FALSE(st(it).hasOutsideChange());
    }
    EXPECT_EQ(graphValue(it), c.value);
    EXPECT_EQ(replaced, c.value == 2 ? 1 : 0);
    it.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1) << "nothing more to read";

    ProjectItem::SaveReport report;
    EXPECT_TRUE(it.saveSafe(&report)) << report.reason;
    EXPECT_EQ(readFile(it.path()), c.saved);
  }
}

// A save goes over another program's write only once the user chose the edits over it: a
// write before the save, or during it (a large document takes a while), leaves the file alone.
TEST_F(OutsideChangeFixture, ASaveNeverGoesOverAnotherProgramsWriteUnasked) {
  struct Case {
      const char* name;
      bool        during;
  };
  for(const Case c : {Case{"written before the save", false}, Case{"written while the save writes", true}}) {
    SCOPED_TRACE(c.name);
    ProjectItem it = item(std::string(c.name) + ".nmat", "as loaded");
    ItemContent r;
    r.graph = standIn<Designer::NodeGraph>(1);
    if(c.during)
      const_cast<StandIn*>(asStandIn(r.graph))->duringSave = [&] { rewrite(it, "the other program's"); };
    ASSERT_TRUE(st(it).applyGraph(std::move(r), st(it).lastWriteTime()));
    if(!c.during)
      rewrite(it, "the other program's");

    ProjectItem::SaveReport report;
    {
      LogCapture errors(Tempest::Log::Error);
      EXPECT_FALSE(it.saveSafe(&report));
      EXPECT_TRUE(errors.lines.empty()) << "a refusal is no failure of the disk";
    }
    EXPECT_TRUE(report.changedOnDisk);
    EXPECT_EQ(readFile(it.path()).substr(0, 19), "the other program's");
    size_t files = 0;
    for(const auto& e : fs::directory_iterator(it.path().parent_path()))
      files += e.path().filename().string().find(c.name) != std::string::npos ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary left beside it";

    // The user keeps the edits: the next save goes over the file.
    auto quiet = [](StandIn& s) { s.duringSave = nullptr; };
    it.visit(contentTypeId<Designer::NodeGraph>(), standInVisitor(quiet), ProjectItem::Write);
    st(it).keepEditsOverOutsideChange();
    EXPECT_TRUE(it.saveSafe(&report)) << report.reason;
    EXPECT_EQ(readFile(it.path()), "standin 1");
  }

  // A file moved away or deleted has nothing to lose: the save writes it again.
  ProjectItem gone = item("gone.nmat");
  ASSERT_TRUE(deliverGraph(gone, 1, st(gone).lastWriteTime()));
  fs::remove(gone.path());
  EXPECT_TRUE(gone.saveSafe());
  EXPECT_EQ(readFile(gone.path()), "standin 1");
}

// A read of the file that began before a save of the document (a frame asked for the document
// again while its first read ran) arrives once the save has replaced the file: it holds an older
// file than the document, not another program's write. Whether it comes while the save still
// counts as unsaved work or after, it neither asks the user nor replaces the document; a write
// by another program after the save is still asked about.
TEST_F(OutsideChangeFixture, AReadBeganBeforeTheOwnSaveIsNoOutsideChange) {
  for(const bool saveRunning : {true, false}) {
    SCOPED_TRACE(saveRunning ? "delivered while the save runs" : "delivered after the save");
    asked = replaced    = 0;
    hold                = {true, saveRunning};
    ProjectItem    it   = item(saveRunning ? "running.nmat" : "ended.nmat", "as loaded from disk");
    const uint64_t read = st(it).lastWriteTime();
    ASSERT_TRUE(deliverGraph(it, 1, read));

    ProjectItem::SaveReport report;
    ASSERT_TRUE(it.saveSafe(&report)) << report.reason;
    ASSERT_NE(st(it).lastWriteTime(), read);
    workers->clearCounts();
    EXPECT_FALSE(deliverGraph(it, 2, read));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(st(it).hasOutsideChange());
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(graphValue(it), 1);
    it.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 0) << "the saved file is the document's";

    hold.unsaved = true;
    rewrite(it, "written by another program");
    it.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 1);
    EXPECT_FALSE(deliverGraph(it, 3, st(it).lastWriteTime()));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(st(it).hasOutsideChange());
  }
}

// Garbage written over a file whose document an editor shows: the document stays, usable and
// saveable, and the reason is told once; an item nobody edits fails as before.
TEST_F(OutsideChangeFixture, AFileThatNoLongerLoadsKeepsAnOpenDocument) {
  for(const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open in an editor" : "not open");
    failures.clear();
    hold           = {open, false};
    ProjectItem it = item(open ? "open.nmat" : "closed.nmat");
    ASSERT_TRUE(deliverGraph(it, 1, st(it).lastWriteTime()));
    rewrite(it, "garbage");
    it.reloadIfChanged();
    ASSERT_TRUE(st(it).isLoadPending());
    st(it).applyLoadFailure(ItemContent::Failed, st(it).lastWriteTime(), "unexpected character at offset 0");
    if(!open) {
      EXPECT_EQ(st(it).status(), ItemContent::Failed);
      EXPECT_TRUE(failures.empty());
      continue;
    }
    EXPECT_EQ(st(it).status(), ItemContent::GraphLoaded);
    EXPECT_EQ(graphValue(it), 1);
    EXPECT_EQ(failures, std::vector<std::string>{"unexpected character at offset 0"});
    EXPECT_TRUE(st(it).keepsDocumentOverUnreadableFile()) << "the document is no longer the file's";
    st(it).applyLoadFailure(ItemContent::Failed, st(it).lastWriteTime(), "unexpected character at offset 0");
    EXPECT_EQ(failures.size(), 1u) << "told once per change of the file";
    workers->clearCounts();
    it.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, it), 0) << "the same garbage is not read again";
    EXPECT_TRUE(it.saveSafe()) << "the document the user sees replaces the garbage when saved";
    EXPECT_EQ(readFile(it.path()), "standin 1");
    EXPECT_FALSE(st(it).keepsDocumentOverUnreadableFile());
  }
}
