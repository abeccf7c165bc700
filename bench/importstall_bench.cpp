// The new-project page's mesh import on its own thread: how long the UI thread stalls in
// stopImport when the user picks another file while a large OBJ imports, as a share of the
// whole import of that file measured in the same iteration; and how many "mesh import: n"
// progress lines one import writes to the log.

#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"
#include "gpu/resources.h"
#include "paint/mesh.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "ui/window/pages/importmeshview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Side = 500; // (Side - 1)^2 * 2 = 498,002 triangles

struct GridObj {
    fs::path path = fs::temp_directory_path() / ("zorva-importstall-" + std::to_string(::getpid()) + ".obj");
    GridObj() {
      std::ofstream out(path);
      for(int j = 0; j < Side; ++j)
        for(int i = 0; i < Side; ++i)
          out << "v " << i << ' ' << j << " 0\nvt " << float(i) / (Side - 1) << ' ' << float(j) / (Side - 1) << '\n';
      for(int j = 0; j + 1 < Side; ++j)
        for(int i = 0; i + 1 < Side; ++i) {
          const int a = j * Side + i + 1, b = a + 1, c = a + Side, d = c + 1;
          out << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << d << '/' << d << '\n';
          out << "f " << a << '/' << a << ' ' << d << '/' << d << ' ' << c << '/' << c << '\n';
        }
    }
    ~GridObj() {
      std::error_code ec;
      fs::remove(path, ec);
    }
};

Resources::Setup setup() {
  Resources::Setup s;
  s.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  s.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
  return s;
}

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void stopImportStall(benchmark::State& st) {
  Tempest::Application app;
  Resources            res(ZorvaBench::device(), setup());
  const GridObj        obj;
  std::vector<double>  ratios;
  double               stallMs = 0, importMs = 0;
  std::atomic<int>     progressLines{0};
  Tempest::Log::setOutputCallback([&](Tempest::Log::Mode mode, const char* msg) {
    if(mode == Tempest::Log::Debug && std::string_view(msg).starts_with("mesh import: "))
      ++progressLines;
  });
  int linesOfOneImport = 0;
  for(auto _ : st) {
    ProjectPage::ImportMeshView view;
    // The reference: the whole import of the file through the view, to the delivered mesh.
    progressLines   = 0;
    const auto full = std::chrono::steady_clock::now();
    view.startImport(obj.path);
    while(view.isImporting())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double whole = since(full);
    view.pollImport();
    linesOfOneImport = progressLines;

    // The stall: a second import cancelled a third of the way in.
    view.startImport(obj.path);
    std::this_thread::sleep_for(std::chrono::duration<double>(whole / 3));
    const auto t0 = std::chrono::steady_clock::now();
    view.stopImport();
    const double stall = since(t0);

    ratios.push_back(stall / whole);
    stallMs += stall * 1e3;
    importMs += whole * 1e3;
  }
  Tempest::Log::setOutputCallback({});
  std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
  st.counters["x_import"]       = ratios[ratios.size() / 2];
  st.counters["ms"]             = stallMs / double(ratios.size());
  st.counters["ref_ms"]         = importMs / double(ratios.size());
  st.counters["progress_lines"] = linesOfOneImport;
  st.counters["load1"]          = ZorvaBench::loadAverage();
}

}

BENCHMARK(stopImportStall)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
