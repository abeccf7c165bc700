#include "app/crashhandler.h"
#include "app/environment.h"
#include "app/foundation/safefile.h"
#include "app/graphicsstartup.h"
#include "app/heappolicy.h"
#include "app/logfile.h"
#include "app/network.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/shutdownwatchdog.h"
#include "app/startupphases.h"
#include "app/workspace.h"
#include "designer/fontnodemetrics.h"
#include "gpu/resources.h"
#include "jobs/backgroundworkerset.h"
#include "platform/core/application.h"
#include "platform/core/file.h"
#include "platform/core/freedmemory.h"
#include "platform/core/log.h"
#include "platform/core/timer.h"
#include "platform/gfx/device.h"
#include "platform/os/terminationsignals.h"
#include "platform/window/sdlsession.h"
#include "ui/widgets/uistyle.h"
#include "ui/window/main/mainwindow.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using Tempest::Log;

namespace {

// The shut-down's wait for the GPU's queued work: in slices, for at most GpuDrainBound (a queue
// that has not finished by then is taken as stuck, and the watchdog's bound applies).
constexpr uint64_t             GpuWaitSliceMs = 1000;
constexpr std::chrono::minutes GpuDrainBound{5};

// Test runs end the event loop after this many milliseconds (ZORVA_EXIT_AFTER_MS); 0 = never.
uint64_t exitAfterMs() {
  const char* v = std::getenv("ZORVA_EXIT_AFTER_MS");
  return v != nullptr ? std::strtoull(v, nullptr, 10) : 0;
}

// What the driver kept of the pipelines it built, in the per-user folder between runs.
std::filesystem::path pipelineCachePath() {
  return dataDir().empty() ? std::filesystem::path() : dataDir() / "pipeline_cache.bin";
}

void loadPipelineCache(Tempest::Device& device) {
  const auto      path = pipelineCachePath();
  std::error_code ec;
  if(path.empty() || !std::filesystem::is_regular_file(path, ec))
    return;
  try {
    std::vector<uint8_t> data;
    Tempest::RFile       in(path);
    data.resize(in.size());
    if(in.read(data.data(), data.size()) != data.size())
      throw std::runtime_error("unable to read file");
    if(device.usePipelineCache(data))
      Log::d("pipeline cache loaded: ", data.size(), " bytes");
    else
      Log::d("pipeline cache not used: made by another driver or device, or damaged");
  } catch(const std::exception& e) {
    Log::e("unable to read the pipeline cache: ", e.what());
  }
}

void savePipelineCache(const Tempest::Device& device) {
  const auto path = pipelineCachePath();
  if(path.empty())
    return;
  try {
    const std::vector<uint8_t> data = device.pipelineCacheData();
    writeFileWhole(path, [&](Tempest::ODevice& out) { out.write(data.data(), data.size()); });
    Log::d("pipeline cache written: ", data.size(), " bytes");
  } catch(const std::exception& e) {
    Log::e("unable to write the pipeline cache: ", e.what());
  }
}
// The watchdog the signal thread arms; cleared before the watchdog goes.
class ActiveWatchdog {
  public:
    explicit ActiveWatchdog(std::atomic<ShutdownWatchdog*>& slot, ShutdownWatchdog& w) : slot(slot) { slot = &w; }
    ~ActiveWatchdog() { slot = nullptr; }
    ActiveWatchdog(const ActiveWatchdog&)            = delete;
    ActiveWatchdog& operator=(const ActiveWatchdog&) = delete;

  private:
    std::atomic<ShutdownWatchdog*>& slot;
};

}

int main(int argc, char** argv) {
  applyHeapPolicy();
  StartupPhases phases;
  CrashHandler::install();
  std::atomic<ShutdownWatchdog*> armable{nullptr};
  // Before any thread starts, so that every thread inherits the blocked SIGINT/SIGTERM. The
  // event loop may not come back soon (a modal loop, a wait in the graphics driver): the
  // watchdog then ends the process.
  Tempest::TerminationSignals termination([&armable](int sig) {
    Log::d("signal ", sig, " received - exiting");
    Tempest::Application::exit(0);
    if(ShutdownWatchdog* w = armable.load())
      w->arm();
  });
  ShutdownWatchdog            watchdog;
  const ActiveWatchdog        active(armable, watchdog);
  // A signal that comes during the start-up arms the watchdog too. Each step names itself before
  // it begins, so that a start-up abandoned by the watchdog names the step that did not finish;
  // each phase reached within a step is progress.
  std::string step;
  const auto  begin = [&step, &watchdog](const char* name) {
    step = name;
    watchdog.setStage(step);
  };
  const auto reached = [&phases, &step, &watchdog](const char* phase) {
    phases.reached(phase);
    watchdog.setStage(step);
  };
  begin("environment and settings");
  initEnvironment();

  LogFile logFile;
  logFile.open();

  auto settings = std::make_unique<Settings>();
  auto options  = std::make_unique<Options>(argc, argv, startDir());
  // The display before any thread that allocates or talks to the driver: opening it may fork a
  // helper that starts the user's session bus, and a child forked while another thread holds a
  // lock (the allocator's, the driver's) can hang before it execs, with this process waiting
  // for it. The signal watcher and the watchdog are asleep here.
  std::shared_ptr<Tempest::SdlSession> display;
  begin("opening the display");
  try {
    display = Tempest::SdlSession::acquire();
  } catch(const std::exception& e) {
    Log::e("unable to open the main window: ", e.what());
    std::fprintf(stderr, "Zorva Materials: unable to open the main window: %s\n", e.what());
    return 3;
  }
  reached("display opened");
  // Decoded on other threads while the device is created.
  std::shared_ptr<InterfacePictures> pictures = Resources::readInterfacePictures();

  begin("creating the device");
  auto api    = GraphicsStartup::createApi(options->api);
  auto chosen = api->chooseDevice();
  if(GraphicsStartup::switchesToDirectX12(chosen)) {
    // Replaced even when it already was the interface asked for.
    auto replacement = GraphicsStartup::createApi(Options::DirectX12);
    api              = std::move(replacement);
  }
  auto              device  = std::make_unique<Tempest::Device>(*api, chosen ? chosen->name : nullptr);
  const std::string gpuName = device->properties().name;
  CrashHandler::setGpuName(gpuName.c_str());
  loadPipelineCache(*device);
  reached("device created");

  auto app = std::make_unique<Tempest::Application>();
  std::srand(unsigned(Tempest::Application::tickCount()));

  // A broken installation (a data file or a GPU program missing) is the user's to mend, not a
  // crash to report.
  std::unique_ptr<Resources> resources;
  begin("building the resources");
  try {
    Resources::Setup setup;
    setup.pictures = std::move(pictures);
    setup.stepDone = [&reached](Resources::Step step) {
      static const char* const names[] = {"pipelines built", "resources registered", "interface data loaded",
                                          "sky quad built",  "view pipelines built", "environment loaded",
                                          "BRDF table drawn"};
      reached(names[size_t(step)]);
      // The last step of the start-up's large blocks.
      if(step == Resources::Step::BrdfLutDrawn)
        Log::d(applyWorkHeapPolicy() ? "heap: the work settings are in force"
                                     : "heap: the allocator in use ignored the work settings");
    };
    resources = std::make_unique<Resources>(*device, setup);
  } catch(const std::exception& e) {
    const std::string what = *e.what() != '\0' ? e.what() : "a GPU program is missing from the executable";
    Log::e("unable to build the rendering resources: ", what);
    std::fprintf(stderr, "Zorva Materials: unable to build the rendering resources: %s\n", what.c_str());
    return 3;
  }
  Log::d("resources built");
  reached("resources built");
  // The application owns the style from here on and keeps it until the process ends.
  Tempest::Application::setStyle(new UiStyle());
  Tempest::Application::setFont(resources->font);
  // Node boxes are laid out with the font they are drawn with.
  const FontNodeMetrics nodeMetrics(resources->font);
  Designer::NodeMetrics::install(&nodeMetrics);

  std::unique_ptr<BackgroundWorkers> workers;
  begin("starting the workers");
  try {
    // The baker shows which map it is baking: the window repaints when it starts one.
    workers = std::make_unique<BackgroundWorkerSet>(*resources, [] { MainWindow::requestRepaint(); });
  } catch(const std::exception& e) {
    Log::e("unable to start the background workers: ", e.what());
    std::fprintf(stderr, "Zorva Materials: unable to start the background workers: %s\n", e.what());
    return 3;
  }

  std::unique_ptr<Workspace> workspace;
  begin("opening the workspace");
  try {
    workspace = std::make_unique<Workspace>(options->stdProject, std::move(workers));
  } catch(const std::exception& e) {
    Log::e("unable to open the standard library project \"", options->stdProject, "\": ", e.what());
    std::fprintf(stderr, "Zorva Materials: unable to open the standard library project %s: %s\n",
                 options->stdProject.c_str(), e.what());
    return 2;
  }
  if(!options->openProject.empty() && workspace->openProject(options->openProject))
    Log::d("project opened: ", options->openProject);
  reached("workspace opened");

  begin("starting the network client");
  auto network = std::make_unique<Network>();
  network->queueStartup(gpuName);
  network->sendCrashReports();

  // Started before the window: constructing it may run the start dialog, whose loop the
  // timer ends too.
  Tempest::Timer exitTimer;
  if(const uint64_t ms = exitAfterMs(); ms > 0) {
    exitTimer.timeout.connect([] { Tempest::Application::exit(0); });
    exitTimer.start(ms);
  }

  // Constructing the window may run the start dialog before the event loop begins.
  std::unique_ptr<MainWindow> window;
  begin("opening the main window and its start dialog");
  try {
    window = std::make_unique<MainWindow>(*device, *resources);
  } catch(const std::exception& e) {
    Log::e("unable to open the main window: ", e.what());
    std::fprintf(stderr, "Zorva Materials: unable to open the main window: %s\n", e.what());
    return 3;
  }
  Log::d("main window opened");
  reached("main window opened");

  begin("event loop");
  const int result = app->exec();
  Log::d("event loop finished: ", result);
  // From here on every step may wait for threads or the GPU: each has a bound.
  watchdog.arm();
  const auto shutdownStep = [&watchdog](const char* stage, const char* done, const auto& run) {
    watchdog.setStage(stage);
    run();
    Log::d("shutdown: ", done);
  };
  // The frames still queued and the workers' last passes may take minutes on a software device
  // with a large mesh shown: the shut-down waits for them up to GpuDrainBound before anything
  // waits at once, each slice of the wait a step begun for the watchdog.
  shutdownStep("GPU", "queued GPU work finished", [&] {
    const auto until = std::chrono::steady_clock::now() + GpuDrainBound;
    try {
      while(!device->waitSubmitted(GpuWaitSliceMs) && std::chrono::steady_clock::now() < until)
        watchdog.setStage("GPU");
    } catch(const std::exception& e) {
      // A lost device: what follows destroys at once.
      Log::e("shutdown: ", e.what());
    }
  });
  shutdownStep("main window", "main window destroyed", [&] {
    window.reset();
    display.reset();
  });
  shutdownStep("network", "network stopped", [&] { network.reset(); });
  shutdownStep("workspace and its workers", "workspace closed", [&] { workspace.reset(); });
  shutdownStep("resources", "resources destroyed", [&] {
    Designer::NodeMetrics::install(nullptr);
    resources.reset();
  });
  // Every pipeline the run built is in the cache by now.
  shutdownStep("pipeline cache", "pipeline cache saved", [&] { savePipelineCache(*device); });
  shutdownStep("application", "application destroyed", [&] { app.reset(); });
  shutdownStep("device", "device destroyed", [&] { device.reset(); });
  shutdownStep("graphics api", "graphics api destroyed", [&] { api.reset(); });
  shutdownStep("options", "options destroyed", [&] { options.reset(); });
  shutdownStep("settings", "settings destroyed", [&] { settings.reset(); });
  logFile.close();
  return result;
}
