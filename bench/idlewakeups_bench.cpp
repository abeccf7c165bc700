// The idle program (needs a display: run under xvfb-run -a): the real executable started on
// its start dialog with a private per-user folder, then every thread's wake-ups (voluntary
// context switches from /proc) counted over 10 s of nothing happening. The goal is at most one
// wake-up a second for every thread; the busiest thread is named on stderr.
#include "pairedtimer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream     in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Voluntary context switches of each thread, keyed by "<tid> <name>".
std::map<std::string, long> wakeUps(pid_t pid) {
  std::map<std::string, long> out;
  std::error_code             ec;
  for(const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name = readFile(task.path() / "comm");
    while(!name.empty() && name.back() == '\n')
      name.pop_back();
    std::ifstream in(task.path() / "status");
    for(std::string line; std::getline(in, line);)
      if(line.rfind("voluntary_ctxt_switches:", 0) == 0)
        out[task.path().filename().string() + " " + name] = std::stol(line.substr(line.find(':') + 1));
  }
  return out;
}

void BM_IdleWakeUps(benchmark::State& st) {
  const fs::path home = fs::temp_directory_path() / ("zorva-idle-bench-" + std::to_string(::getpid()));
  fs::create_directories(home);
  const fs::path log = home / "ZorvaMaterials" / "log.txt";

  for(auto _ : st) {
    const pid_t pid = ::fork();
    if(pid == 0) {
      ::setenv("XDG_DATA_HOME", home.c_str(), 1);
      // A closed port: the start-up notice fails at once instead of waiting on the network.
      ::setenv("ZORVA_SERVICE_URL", "http://127.0.0.1:9", 1);
      const std::string exe = std::string(ZORVA_BIN_DIR) + "/zorva-materials";
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while(readFile(log).find("resources built") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The window opens on the start dialog and draws its first frames.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    constexpr int seconds = 10;
    const auto    before  = wakeUps(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = wakeUps(pid);

    double      busiest = 0, mainThread = 0;
    std::string busiestName;
    for(const auto& [thread, count] : after) {
      const auto was = before.find(thread);
      if(was == before.end())
        continue;
      const double perSecond = double(count - was->second) / seconds;
      if(thread.rfind(std::to_string(pid) + " ", 0) == 0)
        mainThread = perSecond;
      if(perSecond > busiest) {
        busiest     = perSecond;
        busiestName = thread;
      }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if(after.empty())
      st.SkipWithError("the program did not start (see stderr)");
    st.counters["threads"]                  = double(after.size());
    st.counters["max_thread_wakeups_per_s"] = busiest;
    st.counters["main_wakeups_per_s"]       = mainThread;
    st.counters["exit_code"]                = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    st.counters["load1"]                    = ZorvaBench::loadAverage();
    std::fprintf(stderr, "busiest thread: %s, %.1f wake-ups a second\n", busiestName.c_str(), busiest);
  }
  fs::remove_all(home);
}
BENCHMARK(BM_IdleWakeUps)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}
