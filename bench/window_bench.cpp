// The native window (needs a display: run under xvfb-run on a machine without one).
// - Idle: the CPU time the whole process spends over 10 s of wall time with the window open and
//   nothing happening, as a share of one core (cpu_share; the target is below 0.01).
// - Frame time: a frame of a window holding 2,000 widgets, painted, drawn, presented and
//   finished on the GPU, as a multiple of the same frame of a window with an empty tree.
#include "bench/programheap.h"
#include "gfxbench.h"

#include "platform/core/application.h"
#include "platform/core/timer.h"
#include "platform/ui/font.h"
#include "platform/ui/framepresenter.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "platform/window/sdlwindow.h"

#include <time.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

double cpuSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::unique_ptr<Tempest::Window> openWindow(const char* title) {
  return std::make_unique<Tempest::Window>(
      ZorvaBench::device(), Tempest::SdlWindow::create(Tempest::NativeWindow::Normal, title, 1600, 1000));
}

void installFont() {
  const std::string dir = std::string(ZORVA_BIN_DIR) + "/data/font/";
  Tempest::Application::setFont(Tempest::Font(dir + "Roboto-Light.ttf", dir + "Roboto-Bold.ttf",
                                              dir + "Roboto-LightItalic.ttf", dir + "Roboto-Italic.ttf"));
}

// Runs the loop as exec() would for `ms` milliseconds: a timer ends the last wait.
void runFor(uint64_t ms) {
  bool           done = false;
  Tempest::Timer stop;
  stop.timeout.connect([&] { done = true; });
  stop.start(ms);
  while(!done)
    Tempest::Application::processEventsBlocking();
}

void BM_IdleCpuShare(benchmark::State& st) {
  Tempest::Application app;
  installFont();
  auto window = openWindow("idle");
  window->addWidget(new Tempest::Label("The loop sleeps until input arrives")).setGeometry(20, 20, 300, 27);
  // The window maps and draws its first frames before the measurement starts.
  runFor(1000);

  double share = 0, turns = 0;
  for(auto _ : st) {
    const uint64_t turns0 = Tempest::Application::turnCount();
    const double   cpu0   = cpuSeconds();
    const auto     wall0  = std::chrono::steady_clock::now();
    runFor(10000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    share             = (cpuSeconds() - cpu0) / wall;
    turns             = double(Tempest::Application::turnCount() - turns0) / wall;
  }
  st.counters["cpu_share"]     = share;
  st.counters["turns_per_sec"] = turns;
  st.counters["load1"]         = ZorvaBench::loadAverage();
}
BENCHMARK(BM_IdleCpuShare)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void frame(Tempest::Window& w) {
  w.update();
  w.renderFrame();
  ZorvaBench::device().waitIdle();
}

void BM_FrameOf2000Widgets(benchmark::State& st) {
  Tempest::Application app;
  installFont();
  auto empty = openWindow("empty");
  auto full  = openWindow("2000 widgets");
  for(int i = 0; i < 2000; ++i)
    full->addWidget(new Tempest::Label("Label " + std::to_string(i))).setGeometry((i % 40) * 40, (i / 40) * 20, 40, 20);
  // Let both windows map and take their sizes, then warm the glyph cache and the pipelines.
  for(int i = 0; i < 20; ++i) {
    Tempest::Application::processEvents();
    frame(*empty);
    frame(*full);
  }
  ZorvaBench::PairedTimer timer(st, "x_empty");
  for(auto _ : st)
    timer.run([&] { frame(*empty); }, [&] { frame(*full); });
  st.counters["frames"] = double(full->presenter()->framesPresented());
}
BENCHMARK(BM_FrameOf2000Widgets)->Unit(benchmark::kMillisecond)->UseRealTime();

}
