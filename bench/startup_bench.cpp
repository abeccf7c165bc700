// Start-up and idle memory of the real program (needs a display: run under xvfb-run -a), each
// against the minimal program of bench/reference (same Vulkan device, one window, one cleared
// frame) started in the same iteration: from exec to the first presented frame of the welcome
// page with a fresh per-user folder (`x_minimal_cold`: no pipeline cache yet) and again with the
// folder that run left (`x_minimal_warm`), and the resident memory two seconds after that frame
// (`rss_x_minimal`). The times in milliseconds and the resident sizes in MB are printed beside.
#include "pairedtimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    double ms         = -1; // exec to "first frame presented" on the program's output
    double residentMB = 0;
};

double residentMB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for(std::string line; std::getline(in, line);)
    if(line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Starts `exe` with the per-user folder `home`, waits for its first frame, then for two seconds
// of idling, and ends it with SIGTERM.
Run runOnce(const std::string& exe, const fs::path& home) {
  int out[2];
  if(::pipe(out) != 0)
    return {};
  const auto  started = std::chrono::steady_clock::now();
  const pid_t pid     = ::fork();
  if(pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("ZORVA_REPORT_FIRST_FRAME", "1", 1);
    // A closed port: the start-up notice fails at once instead of waiting on the network.
    ::setenv("ZORVA_SERVICE_URL", "http://127.0.0.1:9", 1);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  Run         r;
  std::string seen;
  char        buf[256];
  for(;;) {
    const ssize_t n = ::read(out[0], buf, sizeof(buf));
    if(n <= 0)
      break;
    seen.append(buf, size_t(n));
    if(seen.find("first frame presented") != std::string::npos) {
      r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      break;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  r.residentMB = residentMB(pid);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  return r;
}

double median(std::vector<double> v) {
  if(v.empty())
    return 0;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_StartUp(benchmark::State& st) {
  const std::string app     = std::string(ZORVA_BIN_DIR) + "/zorva-materials";
  const std::string minimal = std::string(ZORVA_BIN_DIR) + "/minimalwindow";
  const fs::path    base    = fs::temp_directory_path() / ("zorva-startup-bench-" + std::to_string(::getpid()));

  std::vector<double> cold, warm, memory, appCold, appWarm, refMs, appMB, refMB;
  int                 round = 0;
  for(auto _ : st) {
    const fs::path home = base / std::to_string(round++);
    fs::create_directories(home);
    const Run ref1 = runOnce(minimal, home / "minimal");
    const Run c    = runOnce(app, home);
    const Run ref2 = runOnce(minimal, home / "minimal");
    const Run w    = runOnce(app, home);
    if(ref1.ms <= 0 || ref2.ms <= 0 || c.ms <= 0 || w.ms <= 0) {
      st.SkipWithError("a program did not present a frame (is there a display?)");
      break;
    }
    cold.push_back(c.ms / ref1.ms);
    warm.push_back(w.ms / ref2.ms);
    memory.push_back(w.residentMB / ref2.residentMB);
    appCold.push_back(c.ms);
    appWarm.push_back(w.ms);
    refMs.push_back((ref1.ms + ref2.ms) / 2);
    appMB.push_back(w.residentMB);
    refMB.push_back(ref2.residentMB);
  }
  fs::remove_all(base);
  st.counters["x_minimal_cold"] = median(cold);
  st.counters["x_minimal_warm"] = median(warm);
  st.counters["rss_x_minimal"]  = median(memory);
  st.counters["cold_ms"]        = median(appCold);
  st.counters["warm_ms"]        = median(appWarm);
  st.counters["minimal_ms"]     = median(refMs);
  st.counters["rss_MB"]         = median(appMB);
  st.counters["minimal_rss_MB"] = median(refMB);
  st.counters["load1"]          = ZorvaBench::loadAverage();
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}
