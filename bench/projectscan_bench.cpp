// Project folders on disk: a rescan of a 10,000-file project in 500 folders against a plain
// walk of the same tree with one status query per entry; the poll after one file was
// rewritten (it must post exactly one reload); 1,000 reference lookups against 10,000 items
// against as many lookups of the same keys in a hash map; the processor time of the
// workspace's poll over 10 s with that project open, as a fraction of one core, against the
// same loop waking every millisecond for nothing; and how long a worker's result takes to be
// delivered once the idle poll has parked, against a plain 1 ms poll of the same results.
#include "app/foundation/assetkind.h"
#include "app/foundation/backgroundworkers.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "platform/core/application.h"
#include "platform/core/timer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

constexpr int Folders        = 500;
constexpr int FilesPerFolder = 20;

// Results finished on some thread, applied by whoever delivers them.
class ResultQueue {
  public:
    void push(std::function<void()> apply) {
      std::lock_guard<std::mutex> guard(mutex);
      ready.push_back(std::move(apply));
    }
    size_t deliver() {
      std::vector<std::function<void()>> taken;
      {
        std::lock_guard<std::mutex> guard(mutex);
        taken.swap(ready);
      }
      for(auto& fn : taken)
        fn();
      return taken.size();
    }

  private:
    std::mutex                         mutex;
    std::vector<std::function<void()>> ready;
};

// Workers that load nothing but count the loads asked for; the loader delivers results that
// other threads finish through finish(), announced as a real worker announces them.
class CountingLoads : public BackgroundWorkers {
  public:
    std::atomic<int> loads{0};
    void             postLoad(const ProjectItem&) override { ++loads; }
    void             postCompile(const ProjectItem&) override {}
    void             postMaterial(const ProjectItem&) override {}
    size_t           deliverResults(Worker w) override { return w == Loader ? results.deliver() : 0; }
    size_t           deliver(Worker w) override { return deliverResults(w); }
    void             stop(Worker) override {}

    void finish(std::function<void()> apply) {
      results.push(std::move(apply));
      resultReady();
    }

  private:
    ResultQueue results;
};

struct Fixture {
    fs::path                   dir = fs::temp_directory_path() / ("zorva-scan-bench-" + std::to_string(::getpid()));
    Settings                   settings{dir / "settings.json"};
    CountingLoads*             workers = nullptr;
    std::unique_ptr<Workspace> ws;
    std::vector<std::string>   references;

    Fixture() {
      fs::create_directories(dir / "std");
      std::ofstream(dir / "std/std.rpro") << "{}";
      fs::create_directories(dir / "big");
      std::ofstream(dir / "big/big.rpro") << "{}";
      for(int f = 0; f < Folders; ++f) {
        const fs::path folder = dir / "big" / ("group" + std::to_string(f / 25)) / ("folder" + std::to_string(f));
        fs::create_directories(folder);
        for(int i = 0; i < FilesPerFolder; ++i) {
          const std::string name = "texture" + std::to_string(i) + ".png";
          std::ofstream(folder / name) << "x";
          references.push_back("big:" + fs::relative(folder / name, dir / "big").generic_string());
        }
      }
      auto w  = std::make_unique<CountingLoads>();
      workers = w.get();
      ws      = std::make_unique<Workspace>(dir / "std/std.rpro", std::move(w));
      if(!ws->openProject(dir / "big/big.rpro"))
        std::abort();
    }
    ~Fixture() {
      ws.reset();
      fs::remove_all(dir);
    }

    const ProjectRef& big() const { return ws->projects()[1]; }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Rescan10000Files(benchmark::State& state) {
  auto& f = fixture();
  for(auto _ : state)
    f.big().storage()->rescan();
  state.counters["entries"] = double(f.big().storage()->entryCount());
}
BENCHMARK(BM_Rescan10000Files)->Unit(benchmark::kMillisecond);

// Reference: the walk alone, sorted per folder as the scan sorts.
void BM_PlainWalk10000Files(benchmark::State& state) {
  auto& f = fixture();
  for(auto _ : state) {
    size_t n = 0;
    for(auto it = fs::recursive_directory_iterator(f.dir / "big"); it != fs::recursive_directory_iterator(); ++it) {
      std::error_code ec;
      benchmark::DoNotOptimize(it->status(ec));
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainWalk10000Files)->Unit(benchmark::kMillisecond);

void BM_PollAfterTouchingOneFile(benchmark::State& state) {
  auto& f = fixture();
  // Every item loaded once, so that only a changed file asks for a reload.
  for(size_t i = 0; i < f.big().storage()->entryCount(); ++i) {
    const ProjectItem& it = f.big().storage()->entry(i);
    ItemContent        r;
    r.text = "x";
    it.storageRef().applyText(std::move(r), it.storageRef().lastWriteTime());
  }
  while(f.big().poll()) {
  }
  int touched = 0, reloads = 0, rescans = 0;
  for(auto _ : state) {
    const ProjectItem it = f.big().findItem(f.references[size_t(touched++ * 7919) % f.references.size()].substr(4));
    std::ofstream(it.path(), std::ios::app) << "y";
    const int loadsBefore = f.workers->loads;
    // The watcher reports once the folder has been quiet for a moment; time the poll that
    // finds the change.
    for(;;) {
      const auto t0        = std::chrono::steady_clock::now();
      const bool rescanned = f.big().poll();
      const auto t1        = std::chrono::steady_clock::now();
      if(rescanned) {
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++rescans;
    reloads += f.workers->loads - loadsBefore;
    // Loaded again for the next round.
    ItemContent r;
    r.text = "y";
    it.storageRef().applyText(std::move(r), it.storageRef().lastWriteTime());
  }
  state.counters["reloadsPerTouch"] = double(reloads) / double(rescans);
}
BENCHMARK(BM_PollAfterTouchingOneFile)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Resolve1000References(benchmark::State& state) {
  auto&                    f = fixture();
  std::mt19937             rng(5);
  std::vector<std::string> refs;
  for(int i = 0; i < 1000; ++i)
    refs.push_back(f.references[rng() % f.references.size()]);
  size_t found = 0;
  for(auto _ : state)
    for(const auto& r : refs)
      found += f.ws->resolveReference(r).kind() == AssetKind::Image ? 1 : 0;
  state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_Resolve1000References)->Unit(benchmark::kMicrosecond);

// Reference: the same 1,000 texts looked up in a hash map of the 10,000.
void BM_HashMap1000Lookups(benchmark::State& state) {
  auto&                                   f = fixture();
  std::unordered_map<std::string, size_t> map;
  for(size_t i = 0; i < f.references.size(); ++i)
    map.emplace(f.references[i], i);
  std::mt19937             rng(5);
  std::vector<std::string> refs;
  for(int i = 0; i < 1000; ++i)
    refs.push_back(f.references[rng() % f.references.size()]);
  for(auto _ : state)
    for(const auto& r : refs)
      benchmark::DoNotOptimize(map.find(r));
}
BENCHMARK(BM_HashMap1000Lookups)->Unit(benchmark::kMicrosecond);

double cpuSeconds() {
  rusage u = {};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for 10 s and returns the processor time taken, in percent of one core.
double loopCpuPercent() {
  Tempest::Application app;
  Tempest::Timer       end;
  end.timeout.connect([] { Tempest::Application::exit(0); });
  end.start(10000);
  const double cpu0  = cpuSeconds();
  const auto   wall0 = std::chrono::steady_clock::now();
  app.exec();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  return 100.0 * (cpuSeconds() - cpu0) / wall;
}

// The workspace's poll with the project open and nothing changing: it parks after a few ticks.
void BM_IdlePollCpu10s(benchmark::State& state) {
  fixture();
  for(auto _ : state)
    state.counters["cpuPercentOfCore"] = loopCpuPercent();
}
BENCHMARK(BM_IdlePollCpu10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int LatencySamples = 50;

// Runs the event loop while another thread finishes LatencySamples results through finish,
// one every 20 ms (long enough for the workspace's poll to park in between), and reports how
// long each took from its finish to its delivery.
void measureDelivery(benchmark::State& state, const std::function<void(std::function<void()>)>& finish) {
  for(auto _ : state) {
    // A fresh application per run: the exit request of the previous run stays with its object.
    Tempest::Application app;
    std::vector<double>  micros;
    std::thread          producer([&] {
      for(int i = 0; i < LatencySamples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto finished = std::chrono::steady_clock::now();
        finish([&micros, finished] {
          const auto took = std::chrono::steady_clock::now() - finished;
          micros.push_back(std::chrono::duration<double, std::micro>(took).count());
          if(micros.size() == LatencySamples)
            Tempest::Application::exit(0);
        });
      }
    });
    app.exec();
    producer.join();
    double sum = 0;
    for(double m : micros)
      sum += m;
    state.counters["meanMicros"] = sum / double(micros.size());
    state.counters["maxMicros"]  = *std::max_element(micros.begin(), micros.end());
  }
}

void BM_ParkedPollDeliveryLatency(benchmark::State& state) {
  auto& f = fixture();
  measureDelivery(state, [&f](std::function<void()> apply) { f.workers->finish(std::move(apply)); });
}
BENCHMARK(BM_ParkedPollDeliveryLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reference: the same results delivered by a timer polling them every millisecond.
void BM_OneMsPollDeliveryLatency(benchmark::State& state) {
  fixture();
  ResultQueue    results;
  Tempest::Timer tick;
  tick.timeout.connect([&results] { results.deliver(); });
  tick.start(1);
  measureDelivery(state, [&results](std::function<void()> apply) { results.push(std::move(apply)); });
}
BENCHMARK(BM_OneMsPollDeliveryLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reference: the same loop waking every 1 ms for an empty timer, without the workspace.
void BM_IdleLoopCpu10s(benchmark::State& state) {
  fixture().ws.reset();
  for(auto _ : state) {
    Tempest::Timer tick;
    tick.timeout.connect([] {});
    tick.start(1);
    state.counters["cpuPercentOfCore"] = loopCpuPercent();
  }
}
BENCHMARK(BM_IdleLoopCpu10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}
