#pragma once

// Figures as ratios against a reference measured in the same iteration: the machine is shared,
// so a reference timed once (or in another benchmark) drifts with the load. Each iteration runs
// the reference, then the measured code; the reported ratio is the median of the per-iteration
// ratios, and the load average is printed beside it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The median of the figures of several rounds (0 without any).
inline double median(std::vector<double> v) {
  if(v.empty())
    return 0;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Prints the times of a stroke's moves on one line, after `what`.
inline void printMoves(const std::string& what, const std::vector<double>& ms) {
  std::fprintf(stderr, "%s (ms):", what.c_str());
  for(double v : ms)
    std::fprintf(stderr, " %.0f", v);
  std::fprintf(stderr, "\n");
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
      st.counters[counter] = median(ratios);
      if(!cpuCounter.empty())
        st.counters[cpuCounter] = median(cpuRatios);
      st.counters["ms"]     = measured / double(ratios.size()) * 1e3;
      st.counters["ref_ms"] = reference / double(ratios.size()) * 1e3;
      st.counters["load1"]  = loadAverage();
    }

    // Also reports the ratio of the processor time of the whole process (every thread of it)
    // under `counter`: for bodies that work on several threads, what the machine pays beside
    // what the user waits for.
    void alsoProcessCpu(std::string counter) { cpuCounter = std::move(counter); }

    template <class Ref, class F>
    void run(Ref&& referenceBody, F&& measuredBody) {
      run(
          referenceBody, [] {}, measuredBody);
    }
    // With `between` run untimed after the reference: what sets the measured case up from the
    // reference's.
    template <class Ref, class Between, class F>
    void run(Ref&& referenceBody, Between&& between, F&& measuredBody) {
      const double rc0 = processCpuSeconds();
      const double r   = seconds(referenceBody);
      const double rc1 = processCpuSeconds();
      between();
      const double rc2 = processCpuSeconds();
      const double m   = seconds(measuredBody);
      const double mc  = processCpuSeconds() - rc2;
      reference += r;
      measured += m;
      ratios.push_back(r > 0 ? m / r : 0);
      cpuRatios.push_back(rc1 > rc0 ? mc / (rc1 - rc0) : 0);
    }

  private:
    static double median(std::vector<double>& v) {
      std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
      return v[v.size() / 2];
    }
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
    static double cpuSeconds(clockid_t clock) {
      timespec ts{};
      ::clock_gettime(clock, &ts);
      return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    static double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
    static double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

    benchmark::State&   st;
    std::string         counter;
    Clock               clock;
    std::string         cpuCounter;
    std::vector<double> ratios, cpuRatios;
    double              reference = 0;
    double              measured  = 0;
};

}
