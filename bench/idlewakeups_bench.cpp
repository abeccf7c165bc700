// The idle program (needs a display: run under xvfb-run -a): the real executable started with a
// private per-user folder, then every thread's wake-ups (voluntary context switches from /proc)
// counted over 10 s of nothing happening. Two scenes: the start dialog, and a project whose paint
// mesh (one 1024² texture set of four layers) is open in a tab, once it is composed and shown.
// The goal is at most one wake-up a second for every thread; each thread that wakes more often
// is named on stderr.
#include "bench/gfxbench.h"
#include "bench/layeredsquare.h"
#include "bench/pairedtimer.h"
#include "bench/realprogram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Voluntary context switches of each thread, keyed by "<tid> <name>".
std::map<std::string, long> wakeUps(pid_t pid) {
  std::map<std::string, long> out;
  std::error_code             ec;
  for(const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name = ZorvaBench::readFile(task.path() / "comm");
    while(!name.empty() && name.back() == '\n')
      name.pop_back();
    std::ifstream in(task.path() / "status");
    for(std::string line; std::getline(in, line);)
      if(line.rfind("voluntary_ctxt_switches:", 0) == 0)
        out[task.path().filename().string() + " " + name] = std::stol(line.substr(line.find(':') + 1));
  }
  return out;
}

constexpr int IdleSeconds = 10;

// The wake-ups of every thread of the program over IdleSeconds, as counters.
void countIdleWakeUps(benchmark::State& st, pid_t pid) {
  const auto before = wakeUps(pid);
  std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds));
  const auto after = wakeUps(pid);

  double busiest = 0, mainThread = 0;
  for(const auto& [thread, count] : after) {
    const auto was = before.find(thread);
    if(was == before.end())
      continue;
    const double perSecond = double(count - was->second) / IdleSeconds;
    if(thread.rfind(std::to_string(pid) + " ", 0) == 0)
      mainThread = perSecond;
    busiest = std::max(busiest, perSecond);
    if(perSecond > 1)
      std::fprintf(stderr, "thread %s: %.1f wake-ups a second\n", thread.c_str(), perSecond);
  }
  if(after.empty())
    st.SkipWithError("the program did not start (see stderr)");
  st.counters["threads"]                  = double(after.size());
  st.counters["max_thread_wakeups_per_s"] = busiest;
  st.counters["main_wakeups_per_s"]       = mainThread;
  st.counters["load1"]                    = ZorvaBench::loadAverage();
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
    while(ZorvaBench::readFile(log).find("resources built") == std::string::npos &&
          std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The window opens on the start dialog and draws its first frames.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    countIdleWakeUps(st, pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    st.counters["exit_code"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::remove_all(home);
}

// A project with one paint mesh, remembered as an open tab.
void writeProject(const fs::path& dir) {
  constexpr size_t Layers = 4;
  fs::create_directories(dir / "meshes");
  std::ofstream(dir / "p.rpro") << R"({"files": ["meshes/m.dmat"]})";
  Tempest::Device&       device = ZorvaBench::device();
  const Paint::PaintMesh doc    = ZorvaBench::layeredSquare(device, 1024, Layers, 0, [](size_t i) {
    return Vec4{0.2f * float(i), 0.3f, 0.4f, 1};
  });
  doc.save(dir / "meshes/m.dmat", &device);
}

void BM_IdleWithAPaintMesh(benchmark::State& st) {
  const fs::path root = fs::temp_directory_path() / ("zorva-idle-mesh-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeProject(root / "p");
  for(auto _ : st) {
    ZorvaBench::RealProgram prog(root, root / "p" / "p.rpro");
    if(!prog.waitLog("full composing: m.dmat - OK", 0, std::chrono::minutes(3))) {
      st.SkipWithError("the paint mesh was not composed (see its log)");
      break;
    }
    // The composition shown, the next stroke prepared, the window's spare memory released.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if(ZorvaBench::shownArea(prog.home() / "tree.txt", "canvas-3d").w <= 0) {
      st.SkipWithError("the paint mesh's canvas is not shown (see tree.txt)");
      break;
    }
    countIdleWakeUps(st, prog.processId());
  }
  fs::remove_all(root);
}

BENCHMARK(BM_IdleWakeUps)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_IdleWithAPaintMesh)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}
