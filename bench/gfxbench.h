#pragma once

// Shared by the graphics benchmarks: one device for the whole run, and the memcpy reference
// every figure is divided by.

#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace ZorvaBench {

inline Tempest::Device& device() {
  static Tempest::VulkanApi api;
  static Tempest::Device    dev(api);
  return dev;
}

// Seconds of one memcpy of `bytes` bytes between two buffers already touched (best of 5).
inline double memcpySeconds(size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  double               best = 1e9;
  for(int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    const auto t1 = std::chrono::steady_clock::now();
    best          = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

// Seconds of the fastest of `runs` calls of f.
template<class F>
double bestSeconds(int runs, F&& f) {
  double best = 1e9;
  for(int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Times the body of a benchmark loop by hand and reports it as a multiple of `reference` seconds.
class RatioTimer {
  public:
    explicit RatioTimer(benchmark::State& st, double reference) : st(st), reference(reference) {}
    ~RatioTimer() {
      if(st.iterations() > 0)
        st.counters["x_memcpy"] = total / double(st.iterations()) / reference;
    }
    template<class F>
    void run(F&& f) {
      const auto t0 = std::chrono::steady_clock::now();
      f();
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

  private:
    benchmark::State& st;
    double            reference;
    double            total = 0;
};

}
