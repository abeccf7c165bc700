#include "app/itemstorage.h"
#include "app/projectitem.h"
#include "app/workspace.h"

#include "countingworkers.h"
#include "standin.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

struct WorkspaceFixture : ::testing::Test {
  CountingWorkers* workers = nullptr;
  std::unique_ptr<Workspace> ws;

  void SetUp() override {
    auto w  = std::make_unique<CountingWorkers>();
    workers = w.get();
    ws      = std::make_unique<Workspace>(std::move(w));
  }
};

}

TEST(WorkspaceLifetime, InstanceAndUiThread) {
  EXPECT_EQ(Workspace::instance(), nullptr);
  EXPECT_FALSE(Workspace::isUiThread());
  {
    Workspace ws(nullptr);
    EXPECT_EQ(Workspace::instance(), &ws);
    EXPECT_TRUE(Workspace::isUiThread());
    bool other = true;
    std::thread([&] { other = Workspace::isUiThread(); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_EQ(Workspace::instance(), nullptr);
}

TEST(WorkspaceLifetime, StopsWorkersPainterFirstLoaderLastThenDestroysThem) {
  std::vector<std::string> events;
  {
    auto w      = std::make_unique<CountingWorkers>();
    w->eventLog = &events;
    Workspace ws(std::move(w));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"stop 3", "stop 2", "stop 1", "stop 0", "destroyed"}));
}

TEST_F(WorkspaceFixture, SamePathSameStorage) {
  TempDir dir;
  const auto a = dir.write("p/a.png");
  auto s1 = ws->itemStorage({}, a);
  auto s2 = ws->itemStorage({}, dir.path().string() + "/p//a.png");
  auto s3 = ws->itemStorage({}, dir.path().string() + "//p/a.png");
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1, s3);
  // Letter case makes a different file.
  auto upper = ws->itemStorage({}, dir / "p/A.png");
  EXPECT_NE(upper, s1);
  EXPECT_EQ(s1->kind(), 4);
  EXPECT_EQ(s1->name(), "a.png");
}

TEST_F(WorkspaceFixture, EmptyAndRelativePaths) {
  EXPECT_EQ(ws->itemStorage({}, ""), ItemStorage::null());
  EXPECT_EQ(ws->itemStorage({}, "images/a.png"), nullptr);

  // A handle without storage acts as the null item.
  ProjectItem empty(ws->itemStorage({}, "images/a.png"), 0, 0);
  ProjectItem null;
  EXPECT_EQ(empty, null);
  EXPECT_EQ(empty.kind(), 0);
  EXPECT_TRUE(empty.path().empty());
  EXPECT_EQ(empty.storage(), ItemStorage::null());
  int  ran = 0;
  auto fn  = [&](StandIn&) { ++ran; };
  EXPECT_EQ(empty.visit(contentTypeId<Designer::NodeGraph>(), standInVisitor(fn), ProjectItem::Write),
            ProjectItem::NothingToVisit);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(workers->postedTotal(CountingWorkers::Load), 0);
}

TEST_F(WorkspaceFixture, FreshStorageAfterLastHandleDies) {
  TempDir dir;
  const auto path = dir.write("t.txt", "x");
  auto first = ws->itemStorage({}, path);
  first->setStatus(-2);
  std::weak_ptr<ItemStorage> old = first;
  auto again = ws->itemStorage({}, path);
  EXPECT_EQ(again, first);
  first.reset();
  again.reset();
  EXPECT_TRUE(old.expired());

  auto fresh = ws->itemStorage({}, path);
  EXPECT_EQ(fresh->status(), 0);
  EXPECT_TRUE(fresh->isLoadPending());
}

TEST_F(WorkspaceFixture, ConcurrentRequestsShareOneStorage) {
  TempDir dir;
  const auto path = dir.write("m.nmat");
  std::vector<std::shared_ptr<ItemStorage>> got(8);
  std::vector<std::thread> threads;
  for(size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = ws->itemStorage({}, path); });
  for(auto& t : threads)
    t.join();
  for(auto& s : got)
    EXPECT_EQ(s, got[0]);
}

TEST_F(WorkspaceFixture, YieldOnUiThreadDeliversEveryWorker) {
  int applied = 0;
  for(auto w : {BackgroundWorkers::Loader, BackgroundWorkers::Baker, BackgroundWorkers::Compiler,
                BackgroundWorkers::Painter})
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
  for(auto w : {BackgroundWorkers::Loader, BackgroundWorkers::Baker, BackgroundWorkers::Compiler,
                BackgroundWorkers::Painter})
    EXPECT_EQ(workers->deliverCallsOf(w), 0);
}

TEST_F(WorkspaceFixture, DeliveredSignalsAreForwarded) {
  int assets = 0, results = 0;
  ws->onAssetsLoaded.connect([&] { ++assets; });
  ws->onResultsDelivered.connect([&] { ++results; });
  workers->queue(BackgroundWorkers::Loader, [] {});
  workers->queue(BackgroundWorkers::Painter, [] {});
  workers->queue(BackgroundWorkers::Compiler, [] {});
  workers->queue(BackgroundWorkers::Baker, [] {});
  Workspace::yield();
  EXPECT_EQ(assets, 1);
  EXPECT_EQ(results, 2);
}

TEST_F(WorkspaceFixture, DeliverPaintResultsOnlyDeliversThePainter) {
  int applied = 0;
  workers->queue(BackgroundWorkers::Painter, [&] { ++applied; });
  workers->queue(BackgroundWorkers::Loader, [&] { applied += 10; });
  ws->deliverPaintResults();
  EXPECT_EQ(applied, 1);
}
