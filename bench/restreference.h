#pragma once

// A benchmark's reference, taken once the program is at rest, over the iterations of one case.
// A reference above a fixed ceiling is refused (the case ends with an error saying so): every
// ratio against one that background work inflated reads as a gain. Each ratio is printed beside
// the two absolute times it divides, and a reference that swung by more than 2x between
// iterations is flagged (`<name>_swing`, the largest over the smallest, and a line on stderr):
// ratios of such iterations do not compare.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ZorvaBench {

class RestReference {
  public:
    static constexpr double SwingFlag = 2.0;

    // `name` as the counters show it ("ref_ms", "up_ms"); `ceilingMs` the largest reference a
    // machine at rest gives for it.
    RestReference(benchmark::State& st, std::string name, double ceilingMs)
      : st(st), name(std::move(name)), ceilingMs(ceilingMs) {}
    RestReference(const RestReference&)            = delete;
    RestReference& operator=(const RestReference&) = delete;
    ~RestReference() {
      if(taken.size() < 2)
        return;
      const auto [low, high]       = std::minmax_element(taken.begin(), taken.end());
      const double swing           = *low > 0 ? *high / *low : 0;
      st.counters[name + "_swing"] = swing;
      if(swing > SwingFlag)
        std::fprintf(stderr,
                     "FLAG: the reference %s swung from %.0f to %.0f ms (%.1fx) between iterations: their ratios do "
                     "not compare\n",
                     name.c_str(), *low, *high, swing);
    }

    // This iteration's reference. False when it is not usable (not measured, or above the
    // ceiling): the case is then ended with an error that says so.
    bool take(double ms) {
      if(ms <= 0) {
        st.SkipWithError((name + ": the reference was not measured (see the program's log)").c_str());
        return false;
      }
      if(ms > ceilingMs) {
        const std::string why = name + ": the reference took " + std::to_string(int(ms)) + " ms at rest, above the " +
                                "ceiling of " + std::to_string(int(ceilingMs)) +
                                " ms: the machine was busy with something else; no ratio is given against it";
        std::fprintf(stderr, "REFUSED: %s\n", why.c_str());
        st.SkipWithError(why.c_str());
        return false;
      }
      current = ms;
      taken.push_back(ms);
      st.counters[name] = ms;
      return true;
    }
    double ms() const { return current; }

    // `measuredMs` against this iteration's reference, printed with both times; -1 when either
    // is missing (a measurement that never showed).
    double ratio(const std::string& counter, double measuredMs) const {
      const double r = measuredMs > 0 && current > 0 ? measuredMs / current : -1;
      std::fprintf(stderr, "%s: %.2f (%.0f ms against the reference %s %.0f ms)\n", counter.c_str(), r, measuredMs,
                   name.c_str(), current);
      return r;
    }

  private:
    benchmark::State&   st;
    std::string         name;
    double              ceilingMs;
    double              current = 0;
    std::vector<double> taken;
};

}
