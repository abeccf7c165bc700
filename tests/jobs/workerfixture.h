#pragma once

#include "app/foundation/itemstorage.h"
#include "designer/nodegraph.h"
#include "designer/umathnode.h"
#include "jobs/baseworker.h"
#include "tests/app/workspacefixture.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// CPU time the whole process has used, in seconds.
inline double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least CPU time the process used over any of up to `windows` spans of `span`, stopping at
// the first span under `bound`. Threads that spin use the CPU in every span; a driver or
// sanitizer thread that finishes some work of its own during one span does not fail the check.
inline double quietestCpuSeconds(std::chrono::milliseconds span, double bound, int windows = 5) {
  double least = 0;
  for(int i = 0; i < windows; ++i) {
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(span);
    const double used = processCpuSeconds() - before;
    least             = i == 0 ? used : std::min(least, used);
    if(least < bound)
      break;
  }
  return least;
}

// Two nodes feeding each other, the first also feeding node 0: a graph no compile accepts.
inline void addFeedbackLoop(Designer::NodeGraph& g) {
  const uint64_t a = g.nodes.size();
  g.nodes.push_back(std::make_unique<Designer::AbsNode>());
  g.nodes.push_back(std::make_unique<Designer::AbsNode>());
  for(auto [producer, consumer] : {std::pair{a, uint64_t(0)}, {a + 1, a}, {a, a + 1}}) {
    Designer::Connection link;
    link.producer = producer;
    link.consumer = consumer;
    g.connections.push_back(link);
  }
}

// A worker whose requests do what the test sets in onRequest, and that records the items
// each delivery reached and how often it announced results.
class ScriptedWorker : public BaseWorker {
  public:
    explicit ScriptedWorker(BackgroundWorkers::Worker kind) : BaseWorker(kind, [this] { ++announced; }) {
      registerInstance();
    }
    ~ScriptedWorker() override { stop(); }

    // Set before posting; runs on the worker thread.
    std::function<void(const std::shared_ptr<ItemStorage>&, Result&)> onRequest;
    std::atomic<int>                                                  requests{0};
    std::atomic<int>                                                  announced{0};
    std::vector<ItemStorage*>                                         deliveredTo;

  protected:
    void processRequest(const std::shared_ptr<ItemStorage>& item, Result& r) override {
      ++requests;
      if(onRequest)
        onRequest(item, r);
    }
    void onDelivered(const std::shared_ptr<ItemStorage>& item) override { deliveredTo.push_back(item.get()); }
};

// A released-once barrier for jobs that must stay running while the test posts. A job that
// is never let through fails the test at the deadline and goes on, rather than hanging the run.
class Gate {
  public:
    // On the job's thread.
    void pass() {
      std::unique_lock<std::mutex> lock(mutex);
      entered = true;
      changed.notify_all();
      if(!changed.wait_for(lock, TestEnv::EventuallyDeadline, [this] { return open; }))
        ADD_FAILURE() << "the gate was never opened";
    }
    // On the test's thread: true once a job is waiting at the gate.
    bool waitEntered() {
      std::unique_lock<std::mutex> lock(mutex);
      return changed.wait_for(lock, TestEnv::EventuallyDeadline, [this] { return entered; });
    }
    void release() {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
      changed.notify_all();
    }

  private:
    std::mutex              mutex;
    std::condition_variable changed;
    bool                    entered = false;
    bool                    open    = false;
};

// A job with a target number (equal numbers are the same target) and a scripted body.
struct TestJob : BaseWorker::Job {
    struct Counters {
        std::atomic<int> runs{0};
        std::atomic<int> destroyed{0};
    };
    // The worker may release a finished job after its poster has moved on: the counters are
    // shared with the test.
    TestJob(int target, std::shared_ptr<Counters> counters, std::function<void(BaseWorker::Result&)> body = {})
      : target(target), counters(std::move(counters)), body(std::move(body)) {}
    ~TestJob() override { ++counters->destroyed; }

    void run(BaseWorker::Result& r) override {
      ++counters->runs;
      if(body)
        body(r);
    }
    bool isSameTarget(const Job& other) const override {
      const auto* t = dynamic_cast<const TestJob*>(&other);
      return t != nullptr && t->target == target;
    }

    const int                                target;
    std::shared_ptr<Counters>                counters;
    std::function<void(BaseWorker::Result&)> body;
};

// A workspace (for the UI thread the applies expect) and the four kinds of worker.
struct WorkerTest : WorkspaceTest {
    std::unique_ptr<ScriptedWorker> loader, baker, compiler, painter;

    void SetUp() override {
      WorkspaceTest::SetUp();
      loader   = std::make_unique<ScriptedWorker>(BackgroundWorkers::Loader);
      baker    = std::make_unique<ScriptedWorker>(BackgroundWorkers::Baker);
      compiler = std::make_unique<ScriptedWorker>(BackgroundWorkers::Compiler);
      painter  = std::make_unique<ScriptedWorker>(BackgroundWorkers::Painter);
    }
    void TearDown() override {
      for(auto* w : {painter.get(), compiler.get(), baker.get(), loader.get()})
        if(w != nullptr)
          w->stop();
      painter.reset();
      compiler.reset();
      baker.reset();
      loader.reset();
    }

    std::shared_ptr<ItemStorage> textItem(const std::string& name, const std::string& text = "text") {
      return std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, dir.write(name, text));
    }
    // Delivers w until it applied something or two seconds passed; returns what it applied.
    int64_t deliverWhenReady(BaseWorker& w) {
      int64_t n = 0;
      TestEnv::eventually([&] { return (n = w.deliverResults()) != 0; });
      return n;
    }
};
