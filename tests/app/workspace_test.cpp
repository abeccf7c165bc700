#include "app/filedialog.h"
#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "tests/eventually.h"

#include "standin.h"
#include "workspacefixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct WorkspaceFixture : WorkspaceTest {
    WorkspaceFixture() { stdFiles = {"meshes/ball.dmat"}; }
};

}

TEST(WorkspaceLifetime, InstanceAndUiThread) {
  TempDir dir;
  EXPECT_EQ(Workspace::instance(), nullptr);
  EXPECT_FALSE(Workspace::isUiThread());
  {
    Workspace ws(dir.project("std"), nullptr);
    EXPECT_EQ(Workspace::instance(), &ws);
    EXPECT_TRUE(Workspace::isUiThread());
    bool other = true;
    std::thread([&] { other = Workspace::isUiThread(); }).join();
    EXPECT_FALSE(other);
    ASSERT_EQ(ws.projects().size(), 1u);
    EXPECT_FALSE(ws.projects()[0].isUserProject());
    EXPECT_FALSE(ws.hasUserProject());
    EXPECT_TRUE(ws.currentProjectPath().empty());
  }
  EXPECT_EQ(Workspace::instance(), nullptr);
}

TEST(WorkspaceLifetime, StopsWorkersPainterFirstLoaderLastThenDestroysThem) {
  TempDir                  dir;
  std::vector<std::string> events;
  {
    auto w      = std::make_unique<CountingWorkers>();
    w->eventLog = &events;
    Workspace ws(dir.project("std"), std::move(w));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"stop 3", "stop 2", "stop 1", "stop 0", "destroyed"}));
}

TEST(WorkspaceLifetime, MissingStandardLibraryFailsAndStopsWorkers) {
  TempDir                  dir;
  std::vector<std::string> events;
  auto                     w = std::make_unique<CountingWorkers>();
  w->eventLog                = &events;
  EXPECT_THROW(Workspace(dir / "nowhere/std.rpro", std::move(w)), std::runtime_error);
  EXPECT_EQ(events, (std::vector<std::string>{"stop 3", "stop 2", "stop 1", "stop 0", "destroyed"}));
  EXPECT_EQ(Workspace::instance(), nullptr);
}

TEST_F(WorkspaceFixture, SamePathSameStorage) {
  const auto a  = dir.write("p/a.png");
  auto       s1 = ws->itemStorage({}, a);
  auto       s2 = ws->itemStorage({}, dir.path().string() + "/p//a.png");
  auto       s3 = ws->itemStorage({}, dir.path().string() + "//p/a.png");
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1, s3);
  // Letter case makes a different file.
  auto upper = ws->itemStorage({}, dir / "p/A.png");
  EXPECT_NE(upper, s1);
  EXPECT_EQ(s1->kind(), AssetKind::Image);
  EXPECT_EQ(s1->name(), "a.png");
}

TEST_F(WorkspaceFixture, EmptyAndRelativePaths) {
  EXPECT_EQ(ws->itemStorage({}, ""), ItemStorage::null());
  EXPECT_EQ(ws->itemStorage({}, "images/a.png"), nullptr);

  // A handle without storage acts as the null item.
  ProjectItem empty(ws->itemStorage({}, "images/a.png"), 0, 0);
  ProjectItem null;
  EXPECT_EQ(empty, null);
  EXPECT_EQ(empty.kind(), AssetKind::None);
  EXPECT_TRUE(empty.path().empty());
  EXPECT_EQ(empty.storage(), ItemStorage::null());
  EXPECT_EQ(empty.reference(), "");
  EXPECT_FALSE(empty.saveSafe());
  int  ran = 0;
  auto fn  = [&](StandIn&) { ++ran; };
  EXPECT_EQ(empty.visit(contentTypeId<Designer::NodeGraph>(), standInVisitor(fn), ProjectItem::Write),
            ProjectItem::NothingToVisit);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(workers->postedTotal(CountingWorkers::Load), 0);
}

TEST_F(WorkspaceFixture, FreshStorageAfterLastHandleDies) {
  const auto path  = dir.write("t.txt", "x");
  auto       first = ws->itemStorage({}, path);
  first->setStatus(-2);
  std::weak_ptr<ItemStorage> old   = first;
  auto                       again = ws->itemStorage({}, path);
  EXPECT_EQ(again, first);
  first.reset();
  again.reset();
  EXPECT_TRUE(old.expired());

  auto fresh = ws->itemStorage({}, path);
  EXPECT_EQ(fresh->status(), ItemContent::NotLoaded);
  EXPECT_TRUE(fresh->isLoadPending());
}

TEST_F(WorkspaceFixture, ConcurrentRequestsShareOneStorage) {
  const auto                                path = dir.write("m.nmat");
  std::vector<std::shared_ptr<ItemStorage>> got(8);
  std::vector<std::thread>                  threads;
  for(size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = ws->itemStorage({}, path); });
  for(auto& t : threads)
    t.join();
  for(auto& s : got)
    EXPECT_EQ(s, got[0]);
}

TEST_F(WorkspaceFixture, YieldOnUiThreadDeliversEveryWorker) {
  int applied = 0;
  for(auto w :
      {BackgroundWorkers::Loader, BackgroundWorkers::Baker, BackgroundWorkers::Compiler, BackgroundWorkers::Painter})
    workers->queue(w, [&] { ++applied; });
  Workspace::yield();
  EXPECT_EQ(applied, 4);
  // The compiler too: a UI-thread wait on a job that needs a compile must end.
  EXPECT_EQ(workers->countedDeliveriesOf(BackgroundWorkers::Compiler), 1);
  EXPECT_EQ(workers->countedDeliveriesOf(BackgroundWorkers::Loader), 1);
}

TEST_F(WorkspaceFixture, YieldOnOtherThreadSleepsAndNeverDelivers) {
  int applied = 0;
  workers->queue(BackgroundWorkers::Loader, [&] { ++applied; });
  std::chrono::steady_clock::duration took{};
  std::thread([&] {
    const auto start = std::chrono::steady_clock::now();
    Workspace::yield();
    took = std::chrono::steady_clock::now() - start;
  }).join();
  EXPECT_GE(took, std::chrono::milliseconds(3));
  EXPECT_EQ(applied, 0);
  for(auto w :
      {BackgroundWorkers::Loader, BackgroundWorkers::Baker, BackgroundWorkers::Compiler, BackgroundWorkers::Painter})
    EXPECT_EQ(workers->deliverCallsOf(w), 0);
}

// Off the UI thread a wait sleeps until the wake that follows the awaited change instead of
// polling: its condition is looked at once per wake or safety-net period, not every few ms.
TEST_F(WorkspaceFixture, WaitUntilOnOtherThreadSleepsUntilTheWake) {
  std::atomic<bool> done{false};
  std::atomic<int>  looks{0};
  std::atomic<bool> waiting{false};
  const auto        start = std::chrono::steady_clock::now();
  std::thread       waiter([&] {
    Workspace::waitUntil([&] {
      waiting.store(true);
      ++looks;
      return done.load();
    });
  });
  ASSERT_TRUE(TestEnv::eventually([&] { return waiting.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the span the wait must sleep through
  done.store(true);
  ItemRegistry::wake();
  waiter.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const int  periods = int(elapsed / std::chrono::milliseconds(50));
  EXPECT_LE(looks.load(), periods + 3) << "over " << std::chrono::duration<double>(elapsed).count() << " s";
  EXPECT_EQ(workers->deliverCallsOf(BackgroundWorkers::Loader), 0);
}

TEST_F(WorkspaceFixture, DeliveredSignalsAreForwarded) {
  int assets = 0, results = 0;
  ws->onAssetsLoaded.connect([&] { ++assets; });
  ws->onResultsDelivered.connect([&] { ++results; });
  for(auto w :
      {BackgroundWorkers::Loader, BackgroundWorkers::Baker, BackgroundWorkers::Compiler, BackgroundWorkers::Painter})
    workers->queue(w, [] {});
  ws->poll();
  EXPECT_EQ(assets, 1);
  EXPECT_EQ(results, 2);
  for(auto w :
      {BackgroundWorkers::Loader, BackgroundWorkers::Baker, BackgroundWorkers::Compiler, BackgroundWorkers::Painter})
    EXPECT_EQ(workers->deliverCallsOf(w), 1);
}

TEST_F(WorkspaceFixture, DeliverPaintResultsOnlyDeliversThePainter) {
  int applied = 0;
  workers->queue(BackgroundWorkers::Painter, [&] { ++applied; });
  workers->queue(BackgroundWorkers::Loader, [&] { applied += 10; });
  ws->deliverPaintResults();
  EXPECT_EQ(applied, 1);
}

namespace {

// The workspace on an event loop whose clock moves only when the test moves it.
struct PollParking : WorkspaceFixture {
    Tempest::ManualClock clock;
    // Before the workspace (made in SetUp), so that its timer runs on this clock.
    Tempest::Application app{&clock};

    void TearDown() override { ws.reset(); }

    // Moves the clock one millisecond at a time, running the loop after each step.
    void runFor(uint64_t ms) {
      for(uint64_t i = 0; i < ms; ++i) {
        clock.advance(1);
        app.processEvents();
      }
    }
    int polls() const { return workers->deliverCallsOf(BackgroundWorkers::Loader); }
};

}

TEST_F(PollParking, IdlePollRestsAndAnnouncedResultIsDeliveredAtOnce) {
  runFor(10000);
  // Ten seconds without anything to do: a handful of polls instead of ten thousand.
  EXPECT_LT(polls(), 30);

  int applied = 0;
  std::thread([&] { workers->queue(BackgroundWorkers::Compiler, [&] { ++applied; }); }).join();
  // Delivered at the next turn of the loop, without the clock moving at all.
  app.processEvents();
  EXPECT_EQ(applied, 1);

  // Polling every millisecond again, until it has been idle for a while.
  const int resumed = polls();
  runFor(5);
  EXPECT_EQ(polls(), resumed + 5);
  runFor(5000);
  EXPECT_LT(polls(), resumed + 30);
}

TEST_F(PollParking, AParkedPollWakesOnlyEveryTenSeconds) {
  runFor(100);
  // A minute of an idle program with every producer quiet: the parked poll is the only thread
  // that wakes, and no more often than every ten seconds.
  const int parked = polls();
  runFor(60000);
  EXPECT_LE(polls() - parked, 6);
  EXPECT_GE(polls() - parked, 5) << "the parked poll no longer catches up unannounced results";
}

TEST_F(PollParking, ResultArrivingWhileThePollParksIsNotLost) {
  // A worker finishes just after its delivery was looked at, in each of the ticks up to and
  // including the one that parks: the result still arrives within two ticks.
  for(int k = 1; k <= Workspace::IdleTicksBeforeParking; ++k) {
    runFor(100);
    workers->queue(BackgroundWorkers::Loader, [] {});
    app.processEvents(); // the resumed poll: the idle ticks count from here

    int applied = 0, painterCalls = 0;
    workers->afterDeliver = [&](BackgroundWorkers::Worker w, size_t n) {
      if(w == BackgroundWorkers::Painter && ++painterCalls == k && n == 0)
        workers->queue(BackgroundWorkers::Loader, [&] { ++applied; });
    };
    runFor(uint64_t(k) + 1);
    workers->afterDeliver = nullptr;
    EXPECT_EQ(applied, 1) << "arrived in idle tick " << k;
    runFor(Workspace::ParkedPeriodMs);
  }
}

TEST_F(PollParking, UnannouncedResultStillArrivesAtTheSlowPace) {
  runFor(100);
  int applied = 0;
  workers->queue(
      BackgroundWorkers::Loader, [&] { ++applied; }, false);
  for(uint64_t ms = 0; ms < Workspace::ParkedPeriodMs && applied == 0; ++ms)
    runFor(1);
  EXPECT_EQ(applied, 1);
  // It brought the full rate back.
  const int before = polls();
  runFor(3);
  EXPECT_EQ(polls(), before + 3);
}

TEST_F(PollParking, FolderChangeWakesTheParkedPoll) {
  dir.write("user/a.png");
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  runFor(100);
  int changed = 0;
  ws->onItemsChanged.connect([&] { ++changed; });

  dir.write("user/images/b.png");
  // The clock stands still: only the watcher's wake can bring the poll back.
  ASSERT_TRUE(TestEnv::eventually([&] {
    app.processEvents();
    return changed != 0;
  }));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ws->resolveReference("user:images/b.png").name(), "b.png");
}

TEST_F(WorkspaceFixture, OpenProjectAppendsUserProjectAndSignalsInOrder) {
  dir.write("user/images/a.png");
  const auto               rpro = dir.project("user", R"({"export_preset":"unity"})");
  std::vector<std::string> order;
  ws->onItemsChanged.connect([&] { order.push_back("items"); });
  ws->onProjectsReplaced.connect([&] { order.push_back("projects"); });

  ASSERT_TRUE(ws->openProject(rpro));
  EXPECT_EQ(order, (std::vector<std::string>{"items", "projects"}));
  ASSERT_EQ(ws->projects().size(), 2u);
  EXPECT_TRUE(ws->projects()[1].isUserProject());
  EXPECT_TRUE(ws->hasUserProject());
  EXPECT_EQ(ws->currentProjectPath(), dir / "user");
  EXPECT_EQ(settings.recent.front(), rpro);
  // The project file was read at once.
  auto* s = ws->projects()[1].settings();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->exportPreset, Proj::ProjectSettings::UnityPackage);

  order.clear();
  ws->closeAll();
  EXPECT_EQ(order, (std::vector<std::string>{"items", "projects"}));
  ASSERT_EQ(ws->projects().size(), 1u);
  EXPECT_FALSE(ws->projects()[0].isUserProject());
  EXPECT_EQ(ws->projects()[0].name(), "std");
  // The reopened standard library's items belong to it, not to the project list they came from.
  const ProjectItem ball = ws->resolveReference("std:meshes/ball.dmat");
  EXPECT_EQ(ball.reference(), "std:meshes/ball.dmat");
  EXPECT_EQ(ball.project(), &ws->projects()[0]);
}

TEST_F(WorkspaceFixture, OpeningMissingProjectLogsAndChangesNothing) {
  LogCapture log;
  int        signals = 0;
  ws->onItemsChanged.connect([&] { ++signals; });
  const auto missing = dir / "gone/gone.rpro";
  EXPECT_FALSE(ws->openProject(missing));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "unable to load project: [" + missing.string() + "]. project doen't exists: gone.rpro");
  EXPECT_EQ(ws->projects().size(), 1u);
  EXPECT_EQ(signals, 0);
  // The path enters the recent list before opening is tried.
  EXPECT_EQ(settings.recent.front(), missing);
}

// The user interface closes projects from its event handlers: a standard library that has
// gone away meanwhile must not throw out of them or leave the workspace without it.
TEST_F(WorkspaceFixture, CloseAllKeepsTheStandardLibraryWhenItCannotBeReopened) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  const ProjectStorage* before = ws->projects()[0].storage().get();
  fs::rename(dir / "std/std.rpro", dir / "std/moved.rpro");
  std::vector<std::string> order;
  ws->onItemsChanged.connect([&] { order.push_back("items"); });
  ws->onProjectsReplaced.connect([&] { order.push_back("projects"); });

  LogCapture log(Tempest::Log::Error);
  EXPECT_NO_THROW(ws->closeAll());
  ASSERT_EQ(ws->projects().size(), 1u);
  EXPECT_EQ(ws->projects()[0].storage().get(), before);
  EXPECT_FALSE(ws->hasUserProject());
  EXPECT_EQ(order, (std::vector<std::string>{"items", "projects"}));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "unable to load project: [" + (dir / "std/std.rpro").string() + "]. project doen't exists: std.rpro");
}

TEST_F(WorkspaceFixture, ItemByIdAcrossProjects) {
  // std: std.rpro, meshes, ball.dmat (3 entries); user: user.rpro, a.png, b.png, c, d.txt (5).
  dir.write("user/a.png");
  dir.write("user/b.png");
  dir.write("user/c/d.txt");
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  ASSERT_EQ(ws->projects()[0].storage()->entryCount(), 3u);
  ASSERT_EQ(ws->projects()[1].storage()->entryCount(), 5u);

  const ProjectItem& seventh = ws->itemById(7);
  EXPECT_EQ(seventh.name(), "d.txt");
  EXPECT_EQ(seventh.sequence(), 4);
  EXPECT_EQ(ws->itemById(0).name(), "std.rpro");
  EXPECT_EQ(ws->itemById(3).name(), "user.rpro");
  try {
    ws->itemById(8);
    FAIL();
  } catch(const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "invalid item id");
  }

  EXPECT_EQ(ws->indexOf(seventh), 7);
  // Equality is by storage: a handle with other numbers finds the same entry.
  EXPECT_EQ(ws->indexOf(ProjectItem(seventh.storage(), 9, 99)), 7);
  EXPECT_EQ(ws->indexOf(ProjectItem()), -1);
  EXPECT_EQ(ws->findProject(ws->projects()[1].storage().get()), &ws->projects()[1]);
  EXPECT_EQ(seventh.project(), &ws->projects()[1]);
}

namespace {

struct ResolveCase {
    const char* name;
    const char* reference; // "$" stands for the temporary folder
    const char* expected;  // item name, or "" for the null item
};

class ResolveReference : public WorkspaceFixture, public ::testing::WithParamInterface<ResolveCase> {
  protected:
    void SetUp() override {
      WorkspaceFixture::SetUp();
      dir.write("user/a.png");
      dir.write("user/images/b.png");
      dir.write("project2/x.png");
      dir.write("user/std/shadow.png");
      ASSERT_TRUE(ws->openProject(dir.project("user")));
      ASSERT_TRUE(ws->openProject(dir.project("project2")));
    }
};

}

TEST_P(ResolveReference, Table) {
  std::string ref = GetParam().reference;
  if(auto at = ref.find('$'); at != std::string::npos)
    ref.replace(at, 1, dir.path().string());
  const ProjectItem it = ws->resolveReference(ref);
  EXPECT_EQ(it.name(), GetParam().expected) << ref;
  if(std::string(GetParam().expected).empty()) {
    EXPECT_EQ(it, ProjectItem());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveReference,
                         ::testing::Values(ResolveCase{"empty", "", ""}, ResolveCase{"byName", "user:a.png", "a.png"},
                                           ResolveCase{"nested", "user:images/b.png", "b.png"},
                                           ResolveCase{"backslashes", "user:images\\b.png", "b.png"},
                                           ResolveCase{"dotSegments", "user:images/./../images/b.png", "b.png"},
                                           ResolveCase{"caseMatters", "user:Images/b.png", ""},
                                           ResolveCase{"stdLibrary", "std:meshes/ball.dmat", "ball.dmat"},
                                           ResolveCase{"projectFile", "user:user.rpro", "user.rpro"},
                                           ResolveCase{"folder", "user:images", "images"},
                                           ResolveCase{"namedProjectWithoutItem", "user:nothing.png", ""},
                                           ResolveCase{"unknownProjectNotAPath", "nope:a.png", ""},
                                           ResolveCase{"outsideProject", "user:../project2/x.png", ""},
                                           ResolveCase{"absolutePath", "$/user/images/b.png", "b.png"},
                                           ResolveCase{"absolutePathOtherProject", "$/project2/x.png", "x.png"},
                                           // "/…/user" is no prefix of "/…/user2/…": a separator must follow.
                                           ResolveCase{"prefixWithoutSeparator", "$/userx/a.png", ""},
                                           ResolveCase{"bareFileName", "a.png", ""}),
                         [](const auto& info) { return info.param.name; });

TEST_F(WorkspaceFixture, ReferenceToSameNamedProjectPrefersTheLaterOne) {
  // A user project also called std, opened after the standard library.
  dir.write("other/std/a.png");
  ASSERT_TRUE(ws->openProject(dir.write("other/std/std.rpro", "{}")));
  const ProjectItem it = ws->resolveReference("std:a.png");
  EXPECT_EQ(it.path(), dir / "other/std/a.png");
  EXPECT_EQ(ws->resolveReference("std:meshes/ball.dmat"), ProjectItem());
}

TEST_F(WorkspaceFixture, ReferencesRoundTrip) {
  dir.write("user/images/b.png");
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  const ProjectItem b = ws->resolveReference("user:images/b.png");
  EXPECT_EQ(b.reference(), "user:images/b.png");
  EXPECT_EQ(ws->resolveReference(b.reference()), b);
  EXPECT_EQ(ws->itemById(0).reference(), "std:std.rpro");

  // A file reached outside any project, and one whose project was closed.
  auto loose = ProjectItem(ws->itemStorage({}, dir.write("loose/l.png")), 0, 0);
  EXPECT_EQ(loose.reference(), "l.png");
  ws->closeAll();
  EXPECT_EQ(b.reference(), "b.png");
  EXPECT_EQ(b.project(), nullptr);
  EXPECT_EQ(b.projectSettings(), nullptr);
}

TEST_F(WorkspaceFixture, ResolvingWhileProjectsOpenAndClose) {
  dir.write("user/a.png");
  const auto        rpro  = dir.project("user");
  const auto        image = dir.path() / "user/a.png";
  std::atomic<bool> stop{false};
  std::atomic<int>  found{0}, wrong{0};
  std::string       wrongPath;
  std::thread       reader([&] {
    while(!stop) {
      // While the project is open the name finds its image, and otherwise nothing.
      const ProjectItem it = ws->resolveReference("user:a.png");
      if(it != ProjectItem()) {
        if(it.path() == image && it.kind() == AssetKind::Image) {
          ++found;
        } else if(wrong++ == 0) {
          wrongPath = it.path().string();
        }
      }
      ws->resolveReference("std:meshes/ball.dmat");
    }
  });
  for(int i = 0; i < 20; ++i) {
    // The reader must be joined whatever happens here.
    if(!ws->openProject(rpro)) {
      ADD_FAILURE() << "the project did not open";
      break;
    }
    ws->closeAll();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0) << "resolved to " << wrongPath;
}

TEST_F(WorkspaceFixture, ImportCopiesIntoImagesAndHdri) {
  const auto project = dir.path() / "user";
  fs::create_directories(project);
  const auto png   = dir.write("outside/a.png", "png bytes");
  const auto hdr   = dir.write("outside/sky.hdr", "hdr bytes");
  const auto upper = dir.write("outside/sky2.HDR", "HDR bytes");

  const auto got = ws->importFiles(project, {png, hdr, upper});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], project / "images/a.png");
  EXPECT_EQ(got[1], project / "hdri/sky.hdr");
  // The extension is compared with letter case.
  EXPECT_EQ(got[2], project / "images/sky2.HDR");
  EXPECT_EQ(readFile(got[0]), "png bytes");
  EXPECT_EQ(readFile(got[1]), "hdr bytes");
  EXPECT_TRUE(ws->importFiles({}, {png}).empty());
}

TEST_F(WorkspaceFixture, ImportNeverOverwritesOrDeletesExistingFiles) {
  const auto project = dir.path() / "user";
  const auto own     = dir.write("user/images/a.png", "the project's own");
  const auto same    = dir.write("user/images/same.png", "same");
  const auto other   = dir.write("outside/a.png", "another image");
  const auto copy    = dir.write("outside/same.png", "same");
  const auto missing = dir / "outside/missing.png";
  LogCapture log;

  const auto got = ws->importFiles(project, {own, other, copy, missing});
  // Already in place: listed, not copied. A different file of the same name: a new name.
  // The same content: the existing file. A missing source: logged and left out.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], own);
  EXPECT_EQ(got[1], project / "images/a_1.png");
  EXPECT_EQ(got[2], same);
  EXPECT_EQ(readFile(own), "the project's own");
  EXPECT_EQ(readFile(got[1]), "another image");
  EXPECT_EQ(readFile(same), "same");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("missing.png"), std::string::npos);

  // Nothing but the expected files is left behind (no temporaries).
  size_t files = 0;
  for(const auto& e : fs::directory_iterator(project / "images")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 3u);
}

TEST_F(WorkspaceFixture, ImportFailures) {
  const auto project = dir.path() / "user";
  fs::create_directories(project);
  // A source that cannot be read is logged and left out; nothing appears in the project.
  fs::create_directories(dir / "outside/folder.png");
  LogCapture log;
  EXPECT_TRUE(ws->importFiles(project, {dir / "outside/folder.png"}).empty());
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_FALSE(fs::exists(project / "images/folder.png"));

  // A destination folder that cannot be made is an error of the whole import.
  dir.write("user/hdri", "a file where the folder should be");
  EXPECT_THROW(ws->importFiles(project, {dir.write("outside/sky.hdr")}), fs::filesystem_error);
}

namespace {

class AnsweringChooser final : public Tempest::FileChooser {
  public:
    std::vector<fs::path> openFiles(std::span<const Tempest::FileFilter>, bool multi) override {
      ++calls;
      multiSelect = multi;
      return answer;
    }
    fs::path pickFolder() override { return {}; }

    std::vector<fs::path> answer;
    bool                  multiSelect = false;
    int                   calls       = 0;
};

}

TEST_F(WorkspaceFixture, ImportAssetCopiesWhatTheUserChose) {
  AnsweringChooser            chooser;
  FileDialog::ChooserOverride use(chooser);
  chooser.answer = {dir.write("outside/sky.HDR", "a"), dir.write("outside/sky.hdr", "b")};
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  const auto project = ws->currentProjectPath();

  // No project folder: no dialog at all.
  EXPECT_TRUE(ws->importAsset({}, true).empty());
  EXPECT_EQ(chooser.calls, 0);

  const auto got = ws->importAsset(project, true);
  EXPECT_TRUE(chooser.multiSelect);
  EXPECT_EQ(got, (std::vector<fs::path>{project / "images/sky.HDR", project / "hdri/sky.hdr"}));
  // The copies are items as soon as the projects are refreshed.
  int changed = 0;
  ws->onItemsChanged.connect([&] { ++changed; });
  ws->refreshProjects();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ws->resolveReference(got[1].string()).kind(), AssetKind::Environment);
  EXPECT_EQ(ws->resolveReference(got[0].string()).kind(), AssetKind::None); // sky.HDR: no kind of its own
  EXPECT_EQ(ws->resolveReference(got[0].string()), ws->resolveReference("user:images/sky.HDR"));
  EXPECT_NE(ws->resolveReference("user:images/sky.HDR"), ProjectItem());
}
