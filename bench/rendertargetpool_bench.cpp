// Acquire and release of 500 render targets of 3 formats from each of 4 threads, with the pool
// and against plain device allocations in the same run: the allocations made and the time per
// acquire.

#include "bench/gfxbench.h"
#include "gpu/rendertarget.h"
#include "gpu/rendertargetpool.h"

#include <atomic>
#include <thread>

using namespace Tempest;

namespace {

constexpr int Threads = 4;
constexpr int PerThread = 500;

// Runs the workload; returns the seconds per acquire and counts the distinct images it saw.
double workload(size_t& distinct) {
  auto&               dev       = ZorvaBench::device();
  const TextureFormat formats[] = {TextureFormat::RGBA8, TextureFormat::R16, TextureFormat::RGBA32F};
  std::vector<std::vector<Texture2d>> seen(Threads);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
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
  st.counters["allocations"] = double(allocations);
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

}

BENCHMARK(withoutPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(withPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
