#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectcommands.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "platform/core/log.h"
#include "tests/childdeadline.h"
#include "tests/eventually.h"

#include "standin.h"
#include "workspacefixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    int64_t     depth, sequence;
    bool        operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.name << ", " << e.depth << ", " << e.sequence << "}";
}

std::vector<Entry> entries(const std::vector<ProjectItem>& list) {
  std::vector<Entry> out;
  for(const auto& it : list)
    out.push_back({it.name(), it.depth(), it.sequence()});
  return out;
}

std::vector<Entry> entries(const ProjectStorage& p) {
  std::vector<ProjectItem> list;
  for(size_t i = 0; i < p.entryCount(); ++i)
    list.push_back(p.entry(i));
  return entries(list);
}

struct ProjectFixture : WorkspaceTest {
    // The example project, files written out of name order.
    ProjectRef example() {
      dir.write("p/images/sub/c.txt");
      dir.write("p/images/b.png");
      dir.write("p/a.png");
      return ProjectStorage::create(dir.project("p"));
    }

    // Polls like the 1 ms timer until the project rescans.
    static bool pollUntilRescan(const ProjectRef& p) {
      return TestEnv::eventually([&] { return p.poll(); });
    }
    // Writes a file the test does not look at and waits for the rescan it causes: every change
    // before it has then been counted and consumed, so the next rescan is the test's own.
    bool settle(const ProjectRef& p) {
      dir.write("p/settled.txt", std::to_string(++fences));
      return pollUntilRescan(p);
    }
    int fences = 0;
};

}

TEST_F(ProjectFixture, ListsDepthFirstFilesBeforeFolders) {
  ProjectRef p = example();
  EXPECT_EQ(p.name(), "p");
  EXPECT_EQ(p.rootFolder(), dir / "p");
  EXPECT_EQ(entries(*p.storage()),
            (std::vector<Entry>{
                {"p.rpro", 0, 0}, {"a.png", 0, 1}, {"images", 0, 2}, {"b.png", 1, 3}, {"sub", 1, 4}, {"c.txt", 2, 5}}));
  EXPECT_EQ(p.rootItem().kind(), AssetKind::Project);
  EXPECT_EQ(p.storage()->entry(2).kind(), AssetKind::Folder);
}

TEST_F(ProjectFixture, OtherFilesLinksAndSpecialEntries) {
  dir.write("p/z/second.rpro");
  dir.write("p/target.png");
  fs::create_symlink(dir / "p/target.png", dir / "p/link.png");
  fs::create_directories(dir / "p/real/inner");
  dir.write("p/real/inner/f.txt");
  // A link to a folder above: listed, never entered.
  fs::create_directory_symlink(dir / "p", dir / "p/real/up");
  ASSERT_EQ(::mkfifo((dir / "p/pipe").c_str(), 0600), 0);
  ProjectRef p = ProjectStorage::create(dir.project("p"));
  EXPECT_EQ(entries(*p.storage()), (std::vector<Entry>{{"p.rpro", 0, 0},
                                                       {"link.png", 0, 1},
                                                       {"target.png", 0, 2},
                                                       {"real", 0, 3},
                                                       {"inner", 1, 4},
                                                       {"f.txt", 2, 5},
                                                       {"up", 1, 6},
                                                       {"z", 0, 7},
                                                       {"second.rpro", 1, 8}}));
  EXPECT_EQ(p.storage()->entry(8).kind(), AssetKind::Project);
}

TEST_F(ProjectFixture, ALoopOfLinksIsSkippedAndLoggedOnce) {
  dir.write("p/a.png");
  fs::create_symlink("b", dir / "p/a");
  fs::create_symlink("a", dir / "p/b");
  LogCapture log(int(Tempest::Log::Error));
  ProjectRef p = ProjectStorage::create(dir.project("p"));
  EXPECT_EQ(entries(*p.storage()), (std::vector<Entry>{{"p.rpro", 0, 0}, {"a.png", 0, 1}}));
  EXPECT_TRUE(p.poll(true));
  EXPECT_EQ(p.storage()->entryCount(), 2u);
  const auto lines = log.snapshot();
  ASSERT_EQ(lines.size(), 2u) << "one line per link, not one per scan";
  for(const auto& line : lines)
    EXPECT_NE(line.find("Too many levels of symbolic links"), std::string::npos) << line;
}

// A save killed between writing its temporary and renaming it leaves ".<name>.<pid>.<n>.tmp".
TEST_F(ProjectFixture, SaveTemporariesAreNotItemsAndStaleOnesAreRemoved) {
  const pid_t gone = ::fork();
  if(gone == 0)
    ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_TRUE(ZorvaTest::reapWithin(gone).has_value()) << "the child that only exits did not end";
  const std::string stale = ".a.png." + std::to_string(gone) + ".3.tmp";
  const std::string live  = ".a.png." + std::to_string(::getpid()) + ".4.tmp";
  dir.write("p/a.png");
  dir.write("p/" + stale);
  dir.write("p/sub/" + live);
  dir.write("p/.notes.txt.tmp"); // no process and counter: an ordinary file
  ProjectRef p = ProjectStorage::create(dir.project("p"));
  EXPECT_EQ(entries(*p.storage()),
            (std::vector<Entry>{{"p.rpro", 0, 0}, {".notes.txt.tmp", 0, 1}, {"a.png", 0, 2}, {"sub", 0, 3}}));
  EXPECT_FALSE(fs::exists(dir / "p" / stale)) << "its process is gone";
  EXPECT_TRUE(fs::exists(dir / "p/sub" / live)) << "a save in progress is left alone";
}

TEST_F(ProjectFixture, FindItemNormalisesTheRelativePath) {
  ProjectRef p = example();
  const auto b = p.storage()->entry(3);
  struct {
      const char* rel;
      bool        found;
  } cases[] = {
      {"images/b.png", true},        {"images\\b.png", true}, {"images/./b.png", true}, {"images//b.png", true},
      {"sub/../images/b.png", true}, {"Images/b.png", false}, {"images/b.png/", false}, {"b.png", false}};
  for(const auto& c : cases) {
    const ProjectItem it = p.findItem(c.rel);
    if(c.found) {
      EXPECT_EQ(it, b) << c.rel;
      EXPECT_EQ(it.sequence(), 3) << c.rel;
    } else {
      EXPECT_EQ(it, ProjectItem()) << c.rel;
    }
  }
  EXPECT_EQ(p.findItem("p.rpro"), p.rootItem());
}

TEST_F(ProjectFixture, FolderItems) {
  ProjectRef p = example();
  EXPECT_EQ(entries(p.folderItems("images")), (std::vector<Entry>{{"b.png", 1, 3}, {"sub", 1, 4}, {"c.txt", 2, 5}}));
  EXPECT_EQ(entries(p.folderItems("sub")), (std::vector<Entry>{{"c.txt", 2, 5}}));
  EXPECT_TRUE(p.folderItems("nothing").empty());
  EXPECT_TRUE(p.folderItems("a.png").empty());
  EXPECT_EQ(p.folderItems("").size(), 6u);
}

TEST_F(ProjectFixture, MissingProjectFile) {
  try {
    ProjectStorage p(dir / "p/none.rpro");
    FAIL();
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "project doen't exists: none.rpro");
  }
}

// A folder named in place of its project file (easily typed on the command line) would make
// its parent the project: the whole parent tree scanned and watched.
TEST_F(ProjectFixture, FolderInPlaceOfTheProjectFileIsRefused) {
  fs::create_directories(dir / "p/inner");
  try {
    ProjectStorage p(dir / "p/inner");
    FAIL();
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "not a project file: inner");
  }
}

TEST_F(ProjectFixture, ChangedFileIsTheOnlyOneReloaded) {
  ProjectRef  p   = example();
  ProjectItem b   = p.findItem("images/b.png");
  ProjectItem c   = p.findItem("images/sub/c.txt");
  auto        put = [](const ProjectItem& it, bool text) {
    ItemContent r;
    if(text)
      r.text = "c";
    else
      r.image = standIn<Tempest::Texture2d>(1);
    auto& s = it.storageRef();
    text ? s.applyText(std::move(r), s.lastWriteTime()) : s.applyImage(std::move(r), s.lastWriteTime());
  };
  put(b, false);
  put(c, true);
  workers->clearCounts();

  ASSERT_TRUE(settle(p));
  workers->clearCounts();
  dir.write("p/images/sub/c.txt", "rewritten by another program");
  ASSERT_TRUE(pollUntilRescan(p));
  EXPECT_EQ(workers->posted(CountingWorkers::Load, c), 1);
  EXPECT_EQ(workers->posted(CountingWorkers::Load, b), 0);
  EXPECT_TRUE(c.storageRef().isLoadPending());
  // The handle in the new list still shares the loaded content.
  EXPECT_EQ(p.findItem("images/b.png").storageRef().status(), ItemContent::ImageLoaded);
  EXPECT_FALSE(p.poll());
}

TEST_F(ProjectFixture, NewFilesAppearAfterThePoll) {
  ProjectRef p = example();
  ASSERT_TRUE(settle(p));
  fs::create_directories(dir / "p/masks");
  dir.write("p/masks/m.nmsk");
  // The new folder and file may arrive in one rescan or two.
  EXPECT_TRUE(TestEnv::eventually([&] {
    p.poll();
    return p.findItem("masks/m.nmsk").kind() == AssetKind::NodeMask;
  }));
  EXPECT_EQ(p.findItem("masks").kind(), AssetKind::Folder);
}

TEST_F(ProjectFixture, RemovedFolderDuringRescanKeepsPreviousList) {
  ProjectRef p = example();
  ASSERT_TRUE(settle(p));
  const auto before = entries(*p.storage());
  LogCapture log;
  auto&      lines = log.lines;
  fs::remove_all(dir / "p");
  const bool noticed = TestEnv::eventually([&] {
    p.poll();
    return !lines.empty();
  });
  // The failing rescan is logged once; later polls without a change do not retry.
  for(int i = 0; i < 50; ++i) {
    p.poll();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(noticed);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unable to rescan project"), std::string::npos);
  EXPECT_LE(lines.size(), 2u);
  EXPECT_EQ(entries(*p.storage()), before);
}

TEST_F(ProjectFixture, SettingsLoad) {
  dir.write("q/q.rpro", R"({"export_dir":"/x","export_map":[{"name":"A","enable":true,"format":"TGA"}]})");
  ProjectRef q = ProjectStorage::create(dir / "q/q.rpro");
  EXPECT_EQ(q.settings(), nullptr); // not loaded: a load is requested
  EXPECT_EQ(workers->posted(CountingWorkers::Load, q.rootItem()), 1);
  q.loadSettings();
  ASSERT_NE(q.settings(), nullptr);
  EXPECT_EQ(q.settings()->exportDir, fs::path("/x"));
  ASSERT_EQ(q.settings()->exportMap.size(), 1u);
}

// A project file that cannot be read at open is no project with default settings: the root item
// fails with why, a save writes nothing over the file, and the file is not read again until it
// changes. Once it reads, the settings are the file's.
TEST_F(ProjectFixture, AProjectFileUnreadableAtOpenFailsWithWhyAndIsNotWritten) {
  const std::string bad = R"({"export_dir":"/mine","export_map":[{"name":"A","enable":true,"format":"TGA"}],})";
  // An emptied file too: it holds no settings, and the next save would be the first word of it.
  for(const char* text : {bad.c_str(), "\x01\x02 random bytes", ""}) {
    SCOPED_TRACE(text);
    dir.write("q/q.rpro", text);
    ProjectRef q = ProjectStorage::create(dir / "q/q.rpro");
    q.loadSettings();
    const ProjectItem root = q.rootItem();
    EXPECT_EQ(q.settings(), nullptr);
    EXPECT_LT(root.storageRef().status(), 0);
    EXPECT_EQ(root.storageRef().loadFailure(), "invalid file format");

    ProjectItem::SaveReport report;
    EXPECT_FALSE(root.saveSafe(&report));
    EXPECT_NE(report.reason.find("invalid file format"), std::string::npos) << report.reason;
    EXPECT_EQ(dir.read("q/q.rpro"), text);

    const int posted = workers->posted(CountingWorkers::Load, root);
    root.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, root), posted) << "read again although unchanged";
    dir.write("q/q.rpro", R"({"export_dir":"/mine"})");
    root.reloadIfChanged();
    EXPECT_EQ(workers->posted(CountingWorkers::Load, root), posted + 1) << "a changed file is read";
  }
}
