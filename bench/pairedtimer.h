#pragma once

// Figures as ratios against a reference measured in the same iteration: the machine is shared,
// so a reference timed once (or in another benchmark) drifts with the load. Each iteration runs
// the reference, then the measured code; the reported ratio is the median of the per-iteration
// ratios, and the load average is printed beside it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

namespace ZorvaBench {

// One-minute load average (-1 when the system does not say).
inline double loadAverage() {
  double load[1] = {-1};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

class PairedTimer {
  public:
    // What the bodies are timed by. Wall time counts what the user waits for; the calling
    // thread's processor time leaves out the time the scheduler gives to other processes, which
    // on a crowded machine stretches a long body more than a short one (single-threaded bodies).
    enum class Clock { Wall, ThreadCpu };

    // `counter` names the ratio, e.g. "x_memcpy" or "x_raw".
    PairedTimer(benchmark::State& st, std::string counter, Clock clock = Clock::Wall)
      : st(st), counter(std::move(counter)), clock(clock) {}
    PairedTimer(const PairedTimer&)            = delete;
    PairedTimer& operator=(const PairedTimer&) = delete;
    ~PairedTimer() {
      if(ratios.empty())
        return;
      std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
      st.counters[counter]  = ratios[ratios.size() / 2];
      st.counters["ms"]     = measured / double(ratios.size()) * 1e3;
      st.counters["ref_ms"] = reference / double(ratios.size()) * 1e3;
      st.counters["load1"]  = loadAverage();
    }

    template <class Ref, class F>
    void run(Ref&& referenceBody, F&& measuredBody) {
      const double r = seconds(referenceBody);
      const double m = seconds(measuredBody);
      reference += r;
      measured += m;
      ratios.push_back(r > 0 ? m / r : 0);
    }

  private:
    template <class F>
    double seconds(F&& f) const {
      if(clock == Clock::ThreadCpu) {
        const double t0 = threadCpuSeconds();
        f();
        return threadCpuSeconds() - t0;
      }
      const auto t0 = std::chrono::steady_clock::now();
      f();
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    static double threadCpuSeconds() {
      timespec ts{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }

    benchmark::State&   st;
    std::string         counter;
    Clock               clock;
    std::vector<double> ratios;
    double              reference = 0;
    double              measured  = 0;
};

}
