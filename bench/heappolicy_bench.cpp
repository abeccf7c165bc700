// The heap settings the program works with (applyHeapPolicy, then applyWorkHeapPolicy once its
// start-up has ended) against the C library's own, for the program's heavy work. The settings are process-wide and hold
// from the start, so each figure comes from child processes of this program, one per setting, started alternately (the
// setting measured first alternates from round to round): each child builds its scene, runs the work once to warm up,
// then Reps times, and reports the median time and the page faults of one run. Printed per work: the program's time
// against the library's defaults
// (`x_default`, the median of the rounds' ratios), both times and both fault counts, the load.
//  - export: the seven 16-bit channels of a 1024² set written as PNG files;
//  - stroke: a stroke as the program runs it at 2048²: the dabs into a cleared stroke target, the
//    painted material blended and the layer stack composed, then the 3D canvas's frame (800 x 600)
//    of the knot showing the composed set;
//  - resize: the 3D canvas resized (between 800 x 600 and 1100 x 760, as a window's edge is
//    dragged) and drawn at each size.
// ZORVA_HEAP_CANDIDATE="<mmap threshold KiB>,<kept freed MiB>" also measures those settings
// (`x_candidate`, against the defaults): how the program's were chosen.
#include "bench/exportscene.h"
#include "bench/generatedmeshes.h"
#include "bench/gfxbench.h"

#include "app/foundation/itemstorage.h"
#include "app/heappolicy.h"
#include "gpu/channelset.h"
#include "gpu/rendertargetpool.h"
#include "gpu/resources.h"
#include "jobs/paintworker.h"
#include "jobs/solidcolors.h"
#include "paint/brushexec.h"
#include "paint/brushsettings.h"
#include "paint/layer.h"
#include "paint/meshmaps.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/freedmemory.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "ui/widgets/meshview.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int      Reps          = 5;
constexpr int      Rounds        = 6;
constexpr char     RunVariable[] = "ZORVA_HEAP_BENCH_RUN";
constexpr uint32_t StrokeSide    = 2048;

long minorFaults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Records, submits and waits for one frame that renders the view.
void frame(MeshView& view) {
  auto& dev = ZorvaBench::device();
  auto  cmd = dev.commandBuffer();
  auto  f   = dev.fence();
  view.invalidate();
  {
    auto enc = cmd.startEncoding(dev);
    View3d::renderDirtyViews(enc, 0);
  }
  dev.submit(cmd, f);
  f.wait();
}

// The knot with one texture set of StrokeSide² holding one painted layer, and what paints and
// composes it.
struct StrokeScene {
    StrokeScene()
      : res(ZorvaBench::device(), ZorvaBench::ExportScene::setup()),
        doc(ZorvaTest::makeMesh(ZorvaBench::device(), {ZorvaBench::meshGoalKnot()})), exec(res), brush(res),
        worker(res, std::function<void()>{}, MaterialExec::BakeRequest{}),
        item(std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, "knot.dmat")) {
      createSolidColors(res.device, res.attachmentFormats);
      auto& set        = doc.textureSets.at(0);
      set.format.width = set.format.height = int32_t(StrokeSide);
      set.layers.clear();
      set.layers.emplace_back().addEffect(std::make_unique<Paint::PaintMaterialEffect>(set.tileSizes.size()));
      stroke.uvSpace  = 1;
      stroke.unit     = 1.f / float(StrokeSide);
      stroke.spacing  = 1;
      stroke.size     = 40;
      stroke.hardness = 0.5f;
      stroke.points   = {Vec3{0.2f, 0.5f, 0}, Vec3{0.5f, 0.45f, 0}, Vec3{0.8f, 0.5f, 0}};
      view.resize(800, 600);
      view.setBlurSky(false);
      view.setMesh(&doc.mesh);
      sets.emplace_back(0, PixelFormat{0, 0, 0, 0, false});
    }
    ~StrokeScene() {
      view.clearMesh();
      view.setTextureSets(nullptr);
      destroySolidColors();
    }

    // One stroke: the dabs, the composition, the canvas's frame.
    void paint() {
      std::vector<RenderTarget> strokes;
      for(size_t t = 0; t < doc.textureSets[0].tileSizes.size(); ++t) {
        strokes.push_back(exec.makeCleared({StrokeSide, StrokeSide}));
        brush.exec(strokes.back().attachment(), doc.mesh, stroke, t, {}, 0);
      }
      const Paint::EffectAddress  at{0, 0, 0, 0};
      const auto&                 effect = static_cast<const Paint::PaintMaterialEffect&>(*doc.effectAt(at));
      PaintWorker::StrokeOverride over   = PaintWorker::blendMaterialStroke(exec, effect, BrushSettings{}, strokes);
      if(worker.composeLayers(doc, maps, item, sets, nullptr, over, at, PaintWorker::ComposeDilation, true) !=
         PaintWorker::Done)
        throw std::runtime_error("the stroked knot did not compose");
      shown = {&sets[0]};
      view.setTextureSets(&shown);
      frame(view);
    }

    Tempest::Application         app;
    RenderTargetPool             pool;
    Resources                    res;
    Paint::PaintMesh             doc;
    GpuExec                      exec;
    BrushExec                    brush;
    PaintWorker                  worker;
    std::shared_ptr<ItemStorage> item;
    Paint::MeshMaps              maps;
    Paint::Stroke                stroke;
    std::vector<ChannelSet>      sets;
    Scene3d::TextureSets         shown;
    MeshView                     view;
};

struct Measured {
    double ms     = 0;
    double faults = 0;
};

// Runs the work in this process: once to warm up, then Reps times.
Measured runWork(const std::string& work) {
  std::function<void()>                                   once;
  std::unique_ptr<ZorvaBench::ExportScene>                exportScene;
  std::unique_ptr<ZorvaBench::TileWriter<ExportProvider>> exporter;
  std::unique_ptr<StrokeScene>                            strokeScene;
  bool                                                    wide = false;
  if(work == "export") {
    exportScene = std::make_unique<ZorvaBench::ExportScene>();
    exporter    = std::make_unique<ZorvaBench::TileWriter<ExportProvider>>(exportScene->settings, ProjectItem());
    once        = [&] { exporter->exportTile({}, ChannelSet(), 0, exportScene->tile, 0); };
  } else if(work == "stroke") {
    strokeScene = std::make_unique<StrokeScene>();
    once        = [&] { strokeScene->paint(); };
  } else if(work == "resize") {
    strokeScene = std::make_unique<StrokeScene>();
    strokeScene->paint();
    once = [&] {
      // Each size a few frames, as the edge rests between its moves.
      wide = !wide;
      strokeScene->view.resize(wide ? 1100 : 800, wide ? 760 : 600);
      for(int i = 0; i < 3; ++i)
        frame(strokeScene->view);
    };
  } else {
    throw std::invalid_argument("no work named " + work);
  }
  once();
  std::vector<double> ms;
  const long          faults = minorFaults();
  for(int i = 0; i < Reps; ++i)
    ms.push_back(seconds(once) * 1e3);
  return Measured{ZorvaBench::median(ms), double(minorFaults() - faults) / Reps};
}

// The settings named: "default" (the library's own), "program" (applyHeapPolicy) or
// "<mmap threshold KiB>,<kept freed MiB>".
void applySettings(const std::string& name) {
  if(name == "default")
    return;
  if(name == "program") {
    applyHeapPolicy();
    applyWorkHeapPolicy();
    return;
  }
  size_t             mmapKiB = 0, keptMiB = 0;
  char               comma = 0;
  std::istringstream in(name);
  if(!(in >> mmapKiB >> comma >> keptMiB) || comma != ',')
    throw std::invalid_argument("no heap settings named " + name);
  Tempest::mapLargeBlocksApart(mmapKiB << 10);
  Tempest::keepFreedMemoryUpTo(keptMiB << 20);
}

// A child started with RunVariable="<work> <settings>" measures instead of running the
// benchmarks; its one line on stdout is "<ms> <faults>".
int runAsChild(const char* run) {
  std::istringstream in(run);
  std::string        work, settings;
  in >> work >> settings;
  try {
    applySettings(settings);
    const Measured m = runWork(work);
    std::printf("%.3f %.0f\n", m.ms, m.faults);
  } catch(const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

Measured runChild(const std::string& work, const std::string& settings) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd = std::string(RunVariable) + "='" + work + " " + settings + "' '" + exe + "'";
  FILE*             out = ::popen(cmd.c_str(), "r");
  if(out == nullptr)
    throw std::runtime_error("cannot start " + exe);
  Measured  m;
  const int read = std::fscanf(out, "%lf %lf", &m.ms, &m.faults);
  if(::pclose(out) != 0 || read != 2)
    throw std::runtime_error("the child measuring " + work + " with " + settings + " failed");
  return m;
}

void compare(benchmark::State& st, const std::string& work) {
  std::vector<std::string> settings = {"program", "default"};
  if(const char* c = std::getenv("ZORVA_HEAP_CANDIDATE"); c != nullptr && *c != '\0')
    settings.emplace_back(c);
  std::map<std::string, std::vector<double>> ms, faults, ratio;
  try {
    for(auto _ : st)
      for(int round = 0; round < Rounds; ++round) {
        std::map<std::string, double> thisRound;
        // The first of the round alternates: a machine getting busier weighs on both alike.
        std::vector<std::string> order = settings;
        if(round % 2 == 1)
          std::reverse(order.begin(), order.end());
        for(const std::string& s : order) {
          const Measured m = runChild(work, s);
          ms[s].push_back(m.ms);
          faults[s].push_back(m.faults);
          thisRound[s] = m.ms;
        }
        for(const std::string& s : settings)
          ratio[s].push_back(thisRound[s] / thisRound["default"]);
      }
  } catch(const std::exception& e) {
    st.SkipWithError(e.what());
    return;
  }
  st.counters["x_default"]      = ZorvaBench::median(ratio["program"]);
  st.counters["program_ms"]     = ZorvaBench::median(ms["program"]);
  st.counters["default_ms"]     = ZorvaBench::median(ms["default"]);
  st.counters["program_faults"] = ZorvaBench::median(faults["program"]);
  st.counters["default_faults"] = ZorvaBench::median(faults["default"]);
  if(settings.size() > 2) {
    st.counters["x_candidate"]      = ZorvaBench::median(ratio[settings[2]]);
    st.counters["candidate_faults"] = ZorvaBench::median(faults[settings[2]]);
  }
  st.counters["load1"] = ZorvaBench::loadAverage();
}

void heapExport(benchmark::State& st) { compare(st, "export"); }
void heapStroke(benchmark::State& st) { compare(st, "stroke"); }
void heapResize(benchmark::State& st) { compare(st, "resize"); }

}

BENCHMARK(heapExport)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(heapStroke)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(heapResize)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  if(const char* run = std::getenv(RunVariable); run != nullptr)
    return runAsChild(run);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
