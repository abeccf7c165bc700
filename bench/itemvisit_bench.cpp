// Item visits, the hot path of every editor and job: an uncontended read and write visit
// against std::shared_mutex taken and released the same way, with the allocations made per
// visit; then one item visited by 4 reading threads while a writer edits it, with the
// writer's worst wait, against the same load on a std::shared_mutex.
#include "app/foundation/contentptr.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/workspace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <shared_mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::atomic<uint64_t> allocations{0};

}

// Counts every allocation, so that visits can show they make none. GCC cannot see that
// these replace the global pair and warns about free() on memory from new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void*                  operator new(size_t n) {
                   ++allocations;
                   if(void* p = std::malloc(n == 0 ? 1 : n))
    return p;
  throw std::bad_alloc();
}
void                   operator delete(void* p) noexcept { std::free(p); }
void                   operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A graph as far as visits are concerned: a few fields that a visitor reads or changes.
struct Doc {
    uint64_t field[8] = {};
};

const ContentOps* docOps() {
  static const ContentOps ops = [] {
    ContentOps o;
    o.destroy = [](void* p) { delete static_cast<Doc*>(p); };
    return o;
  }();
  return &ops;
}

struct Fixture {
    fs::path                   dir;
    std::unique_ptr<Workspace> ws;
    ProjectItem                item;

    Fixture() {
      dir = fs::temp_directory_path() / ("zorva-visit-bench-" + std::to_string(::getpid()));
      fs::create_directories(dir / "std");
      std::ofstream(dir / "std/std.rpro") << "{}";
      std::ofstream(dir / "std/m.nmat") << "{}";
      ws   = std::make_unique<Workspace>(dir / "std/std.rpro", nullptr);
      item = ws->resolveReference("std:m.nmat");
      ItemContent r;
      auto        doc = std::make_unique<Doc>();
      r.graph = ContentPtr<Designer::NodeGraph>(reinterpret_cast<Designer::NodeGraph*>(doc.release()), docOps());
      item.storageRef().applyGraph(std::move(r), item.storageRef().lastWriteTime());
    }
    ~Fixture() {
      item = ProjectItem();
      ws.reset();
      fs::remove_all(dir);
    }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

int32_t visitDoc(const ProjectItem& item, int32_t mode, uint64_t& sink) {
  auto fn = [&](Doc& d) {
    if(mode == ProjectItem::Read)
      sink += d.field[0];
    else
      ++d.field[0];
  };
  return item.visit(contentTypeId<Designer::NodeGraph>(), ContentVisitor::of<Doc>(fn), mode);
}

void BM_ItemReadVisit(benchmark::State& state) {
  const ProjectItem item = fixture().item;
  uint64_t          sink = 0;
  const uint64_t    a0   = allocations;
  for(auto _ : state)
    benchmark::DoNotOptimize(visitDoc(item, ProjectItem::Read, sink));
  state.counters["allocs/visit"] = double(allocations - a0) / double(state.iterations());
}
BENCHMARK(BM_ItemReadVisit);

void BM_ItemWriteVisit(benchmark::State& state) {
  const ProjectItem item = fixture().item;
  uint64_t          sink = 0;
  const uint64_t    a0   = allocations;
  for(auto _ : state)
    benchmark::DoNotOptimize(visitDoc(item, ProjectItem::Write, sink));
  state.counters["allocs/visit"] = double(allocations - a0) / double(state.iterations());
}
BENCHMARK(BM_ItemWriteVisit);

// Reference: the standard reader/writer mutex around the same field access.
void BM_SharedMutexRead(benchmark::State& state) {
  std::shared_mutex m;
  Doc               d;
  uint64_t          sink = 0;
  for(auto _ : state) {
    std::shared_lock<std::shared_mutex> l(m);
    sink += d.field[0];
    benchmark::DoNotOptimize(sink);
  }
}
BENCHMARK(BM_SharedMutexRead);

void BM_SharedMutexWrite(benchmark::State& state) {
  std::shared_mutex m;
  Doc               d;
  for(auto _ : state) {
    std::unique_lock<std::shared_mutex> l(m);
    ++d.field[0];
    benchmark::DoNotOptimize(d.field[0]);
  }
}
BENCHMARK(BM_SharedMutexWrite);

// 4 readers visit continuously for one second while a writer edits every 100 us, as the UI
// thread does. Reports reads per second, writes and the writer's worst wait for the lock.
template <class Read, class Write>
void contended(benchmark::State& state, Read read, Write write) {
  for(auto _ : state) {
    std::atomic<bool>        stop{false};
    std::atomic<uint64_t>    reads{0};
    std::vector<std::thread> readers;
    for(int r = 0; r < 4; ++r)
      readers.emplace_back([&] {
        uint64_t n = 0;
        while(!stop) {
          read();
          ++n;
        }
        reads += n;
      });
    const auto          start  = std::chrono::steady_clock::now();
    double              worst  = 0;
    uint64_t            writes = 0;
    std::vector<double> waits;
    while(std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
      const auto t0 = std::chrono::steady_clock::now();
      write();
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      worst           = std::max(worst, us);
      waits.push_back(us);
      ++writes;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop = true;
    for(auto& t : readers)
      t.join();
    const double secs              = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["reads/s"]      = double(reads) / secs;
    state.counters["writes"]       = double(writes);
    state.counters["worstWait_us"] = worst;
    std::sort(waits.begin(), waits.end());
    state.counters["p99Wait_us"] = waits.empty() ? 0.0 : waits[waits.size() * 99 / 100];
  }
}

void BM_Item4Readers1Writer(benchmark::State& state) {
  const ProjectItem item = fixture().item;
  contended(
      state,
      [&] {
        uint64_t sink = 0;
        visitDoc(item, ProjectItem::Read, sink);
        benchmark::DoNotOptimize(sink);
      },
      [&] {
        uint64_t sink = 0;
        visitDoc(item, ProjectItem::Write, sink);
      });
}
BENCHMARK(BM_Item4Readers1Writer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SharedMutex4Readers1Writer(benchmark::State& state) {
  std::shared_mutex m;
  Doc               d;
  contended(
      state,
      [&] {
        std::shared_lock<std::shared_mutex> l(m);
        benchmark::DoNotOptimize(d.field[0]);
      },
      [&] {
        std::unique_lock<std::shared_mutex> l(m);
        ++d.field[0];
      });
}
BENCHMARK(BM_SharedMutex4Readers1Writer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}
