#include "jobs/compillerworker.h"

#include "app/foundation/projectitem.h"
#include "designer/funcnode.h"
#include "designer/funcreturn.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"
#include "designer/umathnode.h"

#include "workerfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A workspace whose standard library holds three graphs: a function, a material that calls
// it and a material that does not; a real compiler beside scripted loader and baker.
struct Compiling : WorkspaceTest {
    std::unique_ptr<ScriptedWorker>  loader, baker;
    std::unique_ptr<CompillerWorker> compiler;
    std::atomic<int>                 announced{0};
    int                              changes = 0;

    void SetUp() override {
      stdFiles = {"nodes/f.nfn", "nodes/caller.nmat", "nodes/other.nmat"};
      WorkspaceTest::SetUp();
      loader   = std::make_unique<ScriptedWorker>(BackgroundWorkers::Loader);
      baker    = std::make_unique<ScriptedWorker>(BackgroundWorkers::Baker);
      compiler = std::make_unique<CompillerWorker>(nullptr, [this] { ++announced; });
      compiler->changed.connect([this] { ++changes; });
    }
    void TearDown() override {
      compiler->stop();
      baker->stop();
      loader->stop();
      compiler.reset();
      baker.reset();
      loader.reset();
    }

    ProjectItem find(const std::string& rel) { return ws->projects().front().findItem(rel); }
    // Installs a graph as if the loader had delivered it; calling names the function it calls.
    void install(const ProjectItem& item, const ProjectItem& calling = {}) {
      ItemContent c;
      c.graph = ContentPtr<Designer::NodeGraph>::make();
      if(calling != ProjectItem())
        c.graph->nodes.push_back(std::make_unique<Designer::FuncNode>(calling));
      ASSERT_TRUE(item.storageRef().applyGraph(std::move(c), item.storageRef().lastWriteTime()));
    }
    // Installs a material whose output shows a call of `callee`.
    void installShowing(const ProjectItem& item, const ProjectItem& callee) {
      ItemContent c;
      c.graph     = ContentPtr<Designer::NodeGraph>::make();
      auto& g     = *c.graph;
      auto  call  = std::make_unique<Designer::FuncNode>(callee);
      auto* shown = call.get();
      g.nodes.push_back(std::move(call));
      ASSERT_TRUE(g.addConnection(shown, 0, g.nodes.front().get(), 0));
      ASSERT_TRUE(item.storageRef().applyGraph(std::move(c), item.storageRef().lastWriteTime()));
    }
    // Installs a function whose two nodes feed each other, which cannot compile.
    void installLooping(const ProjectItem& item) {
      ItemContent c;
      c.graph = ContentPtr<Designer::NodeGraph>::make();
      auto& g = *c.graph;
      g.nodes.clear();
      g.nodes.push_back(std::make_unique<Designer::FuncReturn>());
      addFeedbackLoop(g);
      ASSERT_TRUE(item.storageRef().applyGraph(std::move(c), item.storageRef().lastWriteTime()));
    }
    // Delivers the compiler once its result has been announced.
    int64_t deliverCompiled(int before) {
      if(!TestEnv::eventually([&] { return announced.load() > before; }))
        return 0;
      return compiler->deliverResults();
    }
};

}

TEST_F(Compiling, LoadedGraphBecomesBytecodeOfItsRevision) {
  const ProjectItem m = find("nodes/other.nmat");
  install(m);
  LogCapture log;
  auto       job = CompillerWorker::post(m.storage());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(deliverCompiled(0), 1);
  EXPECT_TRUE(BaseWorker::Job::isDone(job));
  EXPECT_EQ(changes, 1);
  EXPECT_NE(m.content<Designer::MaterialBytecode>(), nullptr) << "the bytecode is current";
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, m), 0);
  for(const auto& line : log.lines)
    EXPECT_EQ(line.find("shader generated"), std::string::npos) << "no pipeline was made without a device";
}

TEST_F(Compiling, GraphNotLoadedYetIsCompiledOnceTheLoaderDelivers) {
  const ProjectItem m   = find("nodes/other.nmat");
  auto              job = CompillerWorker::post(m.storage());
  ASSERT_TRUE(TestEnv::eventually([&] { return workers->posted(CountingWorkers::Load, m) > 0; }))
      << "the visit asks for the graph";
  ASSERT_TRUE(TestEnv::eventually([&] { return compiler->sleepsOnParkedJobs(); })) << "the job waits for the loader";
  EXPECT_FALSE(BaseWorker::Job::isDone(job));
  EXPECT_EQ(announced.load(), 0);

  loader->onRequest = [](const std::shared_ptr<ItemStorage>& it, BaseWorker::Result& r) {
    r.fileStamp      = it->lastWriteTime();
    r.content.graph  = ContentPtr<Designer::NodeGraph>::make();
    r.content.status = ItemContent::GraphLoaded;
  };
  loader->postRequest(m.storage());
  ASSERT_TRUE(TestEnv::eventually([&] { return loader->announced.load() > 0; }));
  ASSERT_EQ(loader->deliverResults(), 1);
  EXPECT_EQ(deliverCompiled(0), 1);
  EXPECT_TRUE(BaseWorker::Job::isDone(job));
  EXPECT_NE(m.content<Designer::MaterialBytecode>(), nullptr);
}

TEST_F(Compiling, PostsForOneGraphShareTheQueuedJob) {
  Gate gate;
  auto c = std::make_shared<TestJob::Counters>();
  compiler->postJob(new TestJob(0, c, [&](BaseWorker::Result& r) {
    gate.pass();
    r.content.status = ItemContent::NothingToDeliver;
  }));
  ASSERT_TRUE(gate.waitEntered());
  const ProjectItem a = find("nodes/other.nmat"), b = find("nodes/caller.nmat");
  install(a);
  install(b);
  auto first = CompillerWorker::post(a.storage());
  EXPECT_EQ(CompillerWorker::post(a.storage()), first);
  EXPECT_NE(CompillerWorker::post(b.storage()), first);
  gate.release();
  ASSERT_TRUE(TestEnv::eventually([&] { return announced.load() == 2; }));
  EXPECT_EQ(compiler->deliverResults(), 2);
}

TEST_F(Compiling, RecompiledFunctionMakesItsCallersStaleOnce) {
  const ProjectItem f = find("nodes/f.nfn"), caller = find("nodes/caller.nmat"), other = find("nodes/other.nmat");
  install(f);
  install(caller, f);
  install(other);
  const int32_t callerRev = caller.storageRef().revision();
  const int32_t otherRev  = other.storageRef().revision();
  // Two results for the function in one batch.
  for(int i = 0; i < 2; ++i) {
    auto job = CompillerWorker::post(f.storage());
    ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job) && announced.load() == i + 1; }));
  }
  EXPECT_EQ(compiler->deliverResults(), 2);
  EXPECT_EQ(caller.storageRef().revision(), callerRev + 1);
  EXPECT_EQ(other.storageRef().revision(), otherRev);
}

TEST_F(Compiling, FailedItemIsDiscarded) {
  const ProjectItem m = find("nodes/other.nmat");
  install(m);
  m.storageRef().setStatus(ItemContent::Failed);
  auto job = CompillerWorker::post(m.storage());
  ASSERT_TRUE(TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); }));
  EXPECT_EQ(announced.load(), 0);
  EXPECT_EQ(compiler->deliverResults(), 0);
  EXPECT_EQ(m.storageRef().status(), ItemContent::Failed);
}

// A graph whose nodes feed each other cannot compile: the failure is kept with its revision, so that
// visits answer "failed" rather than posting the compile again, until the graph changes.
TEST_F(Compiling, FailedCompileIsRecordedUntilTheGraphChanges) {
  const ProjectItem f = find("nodes/f.nfn"), caller = find("nodes/caller.nmat");
  installLooping(f);
  install(caller, f);
  const int32_t callerRev = caller.storageRef().revision();
  auto          job       = CompillerWorker::post(f.storage());
  EXPECT_EQ(deliverCompiled(0), 1);
  EXPECT_TRUE(BaseWorker::Job::isDone(job));
  EXPECT_TRUE(f.storageRef().compileFailed());
  EXPECT_EQ(caller.storageRef().revision(), callerRev) << "a failure makes no caller stale";

  const auto noop = [](Designer::MaterialBytecode&) {};
  EXPECT_EQ(f.visit<Designer::MaterialBytecode>(noop, ProjectItem::Read), ProjectItem::NothingToVisit);
  EXPECT_EQ(f.content<Designer::MaterialBytecode>(), nullptr);
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, f), 0) << "no visit asked for the compile again";
  EXPECT_EQ(f.storageRef().status(), ItemContent::GraphLoaded) << "the graph itself stays usable";

  f.storageRef().bumpRevision();
  EXPECT_FALSE(f.storageRef().compileFailed());
  EXPECT_EQ(f.visit<Designer::MaterialBytecode>(noop, ProjectItem::Read), ProjectItem::NotReady);
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, f), 1);
}

// Two materials that show each other. Until the UI thread has recorded the failure, each
// compile of one asks for the other's (in the program the compiler worker would bounce between
// them at its own pace): the cycle is still reported once, and a graph of the standing cycle
// is not compiled again. Broken and made again, it is reported again.
TEST_F(Compiling, ACycleOfCallsIsReportedOnceWhileItStands) {
  const ProjectItem a = find("nodes/caller.nmat"), b = find("nodes/other.nmat");
  installShowing(a, b);
  installShowing(b, a);
  LogCapture log;
  const auto reports = [&] {
    std::vector<std::string> out;
    for(const auto& line : log.errorSnapshot())
      if(line.rfind("recursive node-graph detected: ", 0) == 0)
        out.push_back(line);
    return out;
  };
  const auto compile = [&](const ProjectItem& g) {
    const auto job = CompillerWorker::post(g.storage());
    return TestEnv::eventually([&] { return BaseWorker::Job::isDone(job); });
  };

  for(int round = 0; round < 3; ++round) {
    ASSERT_TRUE(compile(a));
    ASSERT_TRUE(compile(b));
  }
  EXPECT_EQ(reports(),
            std::vector<std::string>{"recursive node-graph detected: caller.nmat -> other.nmat -> caller.nmat"});
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, b), 1) << "only the first compile of a asked for b's";
  EXPECT_EQ(workers->posted(CountingWorkers::Compile, a), 0) << "b, of the cycle found from a, was not compiled";
  EXPECT_EQ(compiler->deliverResults(), 6);
  EXPECT_TRUE(a.storageRef().inCallCycle());
  EXPECT_TRUE(b.storageRef().inCallCycle());

  // An edit of a that keeps the call: the same cycle, failed again, not reported again.
  a.visit<Designer::NodeGraph>([](Designer::NodeGraph& g) { g.nodes.back()->x += 10; }, ProjectItem::Write);
  ASSERT_TRUE(compile(a));
  EXPECT_EQ(compiler->deliverResults(), 1);
  EXPECT_TRUE(a.storageRef().inCallCycle());
  EXPECT_EQ(reports().size(), 1u);

  // b stops calling a: no cycle. Calling it again makes a new one.
  const auto setCall = [&](bool calls) {
    b.visit<Designer::NodeGraph>(
        [&](Designer::NodeGraph& g) {
          g.connections.clear();
          g.nodes.resize(1);
          if(calls) {
            g.nodes.push_back(std::make_unique<Designer::FuncNode>(a));
            g.addConnection(g.nodes.back().get(), 0, g.nodes.front().get(), 0);
          }
        },
        ProjectItem::Write);
  };
  setCall(false);
  ASSERT_TRUE(compile(b));
  compiler->deliverResults();
  EXPECT_FALSE(b.storageRef().compileFailed());
  setCall(true);
  ASSERT_TRUE(compile(b));
  compiler->deliverResults();
  EXPECT_TRUE(b.storageRef().inCallCycle());
  EXPECT_EQ(reports().size(), 2u);
}
