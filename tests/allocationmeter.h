#pragma once

// Measures the heap growth of a piece of code through the sanitizer runtime's allocation
// hooks, so that tests can bound the memory a hostile input makes the code take without
// timing anything. Counts every allocation of the process (malloc, new, libraries' own),
// from any thread, while a meter lives. Without the sanitizer runtime, available() is false.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
int    __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                 void (*free_hook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

class AllocationMeter final {
  public:
    static bool available() { return installed(); }

    AllocationMeter() {
      installed();
      state().live.store(0);
      state().peak.store(0);
      state().count.store(0);
      state().on.store(true);
    }
    ~AllocationMeter() { state().on.store(false); }
    AllocationMeter(const AllocationMeter&)            = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    // The most the heap held above its level when the meter started.
    size_t   peakBytes() const { return size_t(std::max<int64_t>(state().peak.load(), 0)); }
    uint64_t allocations() const { return state().count.load(); }

  private:
    struct State {
        std::atomic<bool>     on{false};
        std::atomic<int64_t>  live{0};
        std::atomic<int64_t>  peak{0};
        std::atomic<uint64_t> count{0};
    };
    static State& state() {
      static State s;
      return s;
    }

    static void onMalloc(const volatile void*, size_t size) {
      State& s = state();
      if(!s.on.load(std::memory_order_relaxed))
        return;
      s.count.fetch_add(1, std::memory_order_relaxed);
      const int64_t now  = s.live.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
      int64_t       peak = s.peak.load(std::memory_order_relaxed);
      while(now > peak && !s.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
      }
    }
    static void onFree(const volatile void* p) {
      State& s = state();
      if(p == nullptr || !s.on.load(std::memory_order_relaxed))
        return;
      s.live.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
    }

    // The runtime keeps at most a few hooks and cannot remove them: install once.
    static bool installed() {
      static const bool ok = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                             __sanitizer_get_allocated_size != nullptr &&
                             __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
      return ok;
    }
};
