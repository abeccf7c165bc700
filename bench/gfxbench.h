#pragma once

// Shared by the graphics benchmarks: one device for the whole run, and the memcpy reference
// every figure is divided by.

#include "bench/pairedtimer.h"

#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ZorvaBench {

inline Tempest::Device& device() {
  static Tempest::VulkanApi api;
  static Tempest::Device    dev(api);
  return dev;
}

// Times the body of a benchmark loop against a memcpy of `bytes` bytes between two buffers
// already touched, run in the same iteration just before it.
class RatioTimer {
  public:
    RatioTimer(benchmark::State& st, size_t bytes) : timer(st, "x_memcpy"), a(bytes, 1), b(bytes, 2) {}

    template <class F>
    void run(F&& f) {
      timer.run(
          [&] {
            std::memcpy(b.data(), a.data(), a.size());
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
          },
          f);
    }

  private:
    PairedTimer          timer;
    std::vector<uint8_t> a, b;
};

}
