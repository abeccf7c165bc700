// Acquire and release of 500 render targets of 3 formats from each of 4 threads, with the pool
// and against plain device allocations in the same run: the allocations made and the time per
// acquire.

#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"
#include "gpu/rendertarget.h"
#include "gpu/rendertargetpool.h"

#include <atomic>
#include <thread>
#include <unordered_map>

using namespace Tempest;

namespace {

constexpr int Threads   = 4;
constexpr int PerThread = 500;

// Runs the workload; returns the seconds per acquire and counts the distinct images it saw.
double workload(size_t& distinct) {
  auto&                               dev       = ZorvaBench::device();
  const TextureFormat                 formats[] = {TextureFormat::RGBA8, TextureFormat::R16, TextureFormat::RGBA32F};
  std::vector<std::vector<Texture2d>> seen(Threads);
  const auto                          t0 = std::chrono::steady_clock::now();
  std::vector<std::thread>            threads;
  for(int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for(int i = 0; i < PerThread; ++i) {
        RenderTarget target(dev, formats[i % 3], 256, 256);
        seen[size_t(t)].push_back(target.texture());
      }
    });
  for(auto& th : threads)
    th.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::vector<Texture2d> unique;
  for(auto& list : seen)
    for(auto& tex : list)
      if(std::find(unique.begin(), unique.end(), tex) == unique.end())
        unique.push_back(tex);
  distinct = unique.size();
  return seconds / (Threads * PerThread);
}

void withoutPool(benchmark::State& st) {
  size_t allocations = 0;
  double perAcquire  = 0;
  for(auto _ : st)
    perAcquire = workload(allocations);
  st.counters["allocations"]    = double(allocations);
  st.counters["us_per_acquire"] = perAcquire * 1e6;
}

void withPool(benchmark::State& st) {
  size_t       plainAllocations = 0;
  const double plain            = workload(plainAllocations);
  size_t       allocations      = 0;
  double       perAcquire       = 0;
  for(auto _ : st) {
    RenderTargetPool pool;
    perAcquire = workload(allocations);
  }
  st.counters["allocations"]     = double(allocations);
  st.counters["us_per_acquire"]  = perAcquire * 1e6;
  st.counters["x_plain_acquire"] = perAcquire / plain;
}

// One acquire and release of one size among many pooled sizes (1 x n pixels, one of each),
// against a lookup in a hash map of as many sizes: the time must not grow with the entries.
void acquireAmongManySizes(benchmark::State& st) {
  auto&            dev   = ZorvaBench::device();
  const uint32_t   sizes = uint32_t(st.range(0));
  RenderTargetPool pool;
  for(uint32_t w = 1; w <= sizes; ++w)
    RenderTarget(dev, TextureFormat::R8, w, 1);
  std::unordered_map<uint64_t, int> index;
  for(uint32_t w = 1; w <= sizes; ++w)
    index[w] = int(w);

  ZorvaBench::PairedTimer timer(st, "x_hashmap");
  const uint32_t          at = sizes / 2;
  for(auto _ : st) {
    timer.run([&] { benchmark::DoNotOptimize(index.find(at)); },
              [&] {
                RenderTarget t(dev, TextureFormat::R8, at, 1);
                benchmark::DoNotOptimize(t.attachment());
              });
  }
  st.counters["pooled"] = double(RenderTargetPool::entryCount());
}

}

BENCHMARK(acquireAmongManySizes)->Arg(1000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(withoutPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(withPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
