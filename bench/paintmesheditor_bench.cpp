// The live stroke in the paint-mesh editor: from the canvas's stroke progress to the delivered
// composition of one texture set of 512², 1024² or 2048² with 10 layers (fills and painted
// materials, the top one painted on), through the real paint worker. Each iteration drags the pointer across the UV
// canvas in four steps, as a fast drag does between two frames, and waits until the composition
// of the last step has been delivered: with the editor's collapsing of requests (one job in
// flight, the requests meanwhile posted as one), and without it (every request posted at once);
// and the same drag on the 3D canvas, with collapsing.
// The reference is one GpuExec copy of the set's seven targets at the set's size.
//
// firstStrokeStart and laterStrokeStart: a press and the first move after it, to the delivery of
// their composition, for the first stroke after the document was opened (a new editor and
// document each iteration) and for each stroke after one has ended; the reference is the same
// seven copies. The press comes once the opening's or the last stroke's work has run, as a
// person's would.
//
// strokeBesideOpenDocuments and laterStrokeStartBesideOpenDocuments: at 2048², with three other
// paint meshes of the same set open in editors behind the one painted in (as tabs behind the
// current one). The first times the steps of a stroke (the four moves of a drag) against the same
// steps with no other document open, in the same iteration (`x_none_open`); the second a press
// and first move of each stroke after one has ended against the seven copies.
//
// strokeMemory: what one stroke (a press, the four steps, the release) adds to the memory held
// at its peak, against one RGBA8 image of the set's size: the process's resident memory (on a
// software device, device memory is host memory) and the device's texture memory. The views are
// drawn after every event, as the window draws them, so that what they hold for the live stroke
// counts too.

#include "app/settings.h"
#include "app/workspace.h"
#include "bench/gfxbench.h"
#include "bench/layeredsquare.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"
#include "editors/paint/canvas3d.h"
#include "editors/paint/composequeue.h"
#include "editors/paint/paintmesheditor.h"
#include "gpu/resources.h"
#include "jobs/backgroundworkerset.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/window.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "ui/widgets/view3d.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t Layers = 10;
constexpr int    Steps  = 4;

Resources::Setup setup() {
  Resources::Setup s;
  s.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  s.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
  return s;
}

// The worker's queue for a window that never draws: a stroke's step would wait forever for the
// frame that shows the stroke. What frames cost is strokelatency_bench's part; here only the
// compositions are timed.
class FramelessQueue : public ComposeQueue {
  public:
    bool                             windowHasFramesDue(GpuExec&) const override { return false; }
    std::shared_ptr<BaseWorker::Job> prepareStroke(const Request& r) override {
      auto job = ComposeQueue::prepareStroke(r);
      if(job != nullptr)
        prepared = job;
      return job;
    }
    // The last job that prepared a stroke.
    std::shared_ptr<BaseWorker::Job> prepared;
};

// Posts every request at once: nothing is ever in flight for the editor, so nothing collapses.
class EagerQueue : public FramelessQueue {
  public:
    std::shared_ptr<BaseWorker::Job> post(const Request& r) override {
      auto job = ComposeQueue::post(r);
      if(job != nullptr)
        posted.push_back(job);
      return job;
    }
    bool isDone(const std::shared_ptr<BaseWorker::Job>&) const override { return true; }
    bool allDone() const {
      return std::all_of(posted.begin(), posted.end(), [](const auto& j) { return BaseWorker::Job::isDone(j); });
    }
    std::vector<std::shared_ptr<BaseWorker::Job>> posted;
};

// Other documents, open behind the one painted in: copies of it.
constexpr size_t OtherDocuments = 3;

// Within the project folder "p".
fs::path otherDocument(size_t i) { return fs::path("meshes") / ("o" + std::to_string(i) + ".dmat"); }

void writeProject(const fs::path& root, Tempest::Device& device, uint32_t side) {
  fs::create_directories(root / "std");
  fs::create_directories(root / "p/meshes");
  std::ofstream(root / "std/std.rpro") << "{}";
  std::ofstream(root / "p/p.rpro") << "{}";
  const Paint::PaintMesh doc = ZorvaBench::layeredSquare(device, side, Layers, 0, [](size_t i) {
    return Vec4{float(i) / float(Layers), 0.5f, 0.25f, 1};
  });
  doc.save(root / "p/meshes/m.dmat", &device);
  for(size_t i = 0; i < OtherDocuments; ++i)
    fs::copy_file(root / "p/meshes/m.dmat", root / "p" / otherDocument(i));
}

// Resident memory, from /proc/self/status (kB fields): now and its peak since reset().
struct ResidentMemory {
    static uint64_t field(const char* name) {
      std::ifstream in("/proc/self/status");
      std::string   line;
      const size_t  n = std::char_traits<char>::length(name);
      while(std::getline(in, line))
        if(line.compare(0, n, name) == 0)
          return uint64_t(std::stoull(line.substr(n + 1))) * 1024u;
      throw std::runtime_error(std::string("no ") + name + " in /proc/self/status");
    }
    // Starts the peak afresh from what is resident now.
    static void reset() {
      std::ofstream clear("/proc/self/clear_refs");
      clear << "5";
      if(!clear.flush())
        throw std::runtime_error("the resident peak cannot be reset");
    }
    static uint64_t now() { return field("VmRSS:"); }
    static uint64_t peak() { return field("VmHWM:"); }
};

struct Scene {
    // canvas: 1 the UV canvas, 0 the 3D canvas.
    Scene(bool collapse, uint32_t side, bool startStroke = true, size_t canvas = 1)
      : canvasIndex(canvas), root(fs::temp_directory_path() / "zorva-paintmesheditor-bench"),
        res(prepare(root, side), setup()), settings(root / "settings.json"), app(&clock), window(800, 600),
        input(window, &clock), exec(res), src(res.device, Tempest::TextureFormat::RGBA8, side, side),
        copy(res.device, Tempest::TextureFormat::RGBA8, side, side) {
      ws = std::make_unique<Workspace>(root / "std/std.rpro", std::make_unique<BackgroundWorkerSet>(res));
      if(!ws->openProject(root / "p/p.rpro"))
        throw std::runtime_error("the project does not open");
      item = ws->resolveReference("p:meshes/m.dmat");
      std::unique_ptr<ComposeQueue> q;
      if(collapse) {
        auto f    = std::make_unique<FramelessQueue>();
        frameless = f.get();
        q         = std::move(f);
      } else {
        auto e = std::make_unique<EagerQueue>();
        eager  = e.get();
        q      = std::move(e);
      }
      editor = &window.addWidget(new PaintMeshEditor(*ws, settings, std::move(q)));
      editor->setGeometry(0, 0, 800, 600);
      tool = editor->createTool(3);
      pumpUntil([&] { return editor->requestContent(item) != nullptr; });
      if(!editor->open(item))
        throw std::runtime_error("the paint mesh does not open");
      settle();
      exec.clear(src, {0.25f, 0.5f, 0.75f, 1});
      if(startStroke)
        press();
    }
    ~Scene() {
      if(pressed)
        release();
      closeOthers();
      window.removeWidget(editor);
      tool.reset();
      ws.reset();
      fs::remove_all(root);
    }

    static Tempest::Device& prepare(const fs::path& root, uint32_t side) {
      fs::remove_all(root);
      writeProject(root, ZorvaBench::device(), side);
      return ZorvaBench::device();
    }

    template <class Done>
    void pumpUntil(Done&& done) {
      while(!done())
        ws->poll();
    }
    // Until every posted job is done and delivered and no request waits.
    void settle() {
      pumpUntil([&] {
        const bool idle = eager != nullptr ? eager->allDone()
                                           : BaseWorker::Job::isDone(editor->pendingCompose()) &&
                                                 editor->composeLevel() == ComposeLevel::None;
        return idle;
      });
      ws->poll();
    }

    // The stroke starts in the middle of the canvas: on the UV canvas a little left of it, on
    // the 3D canvas on the square that faces the camera there.
    void press() {
      Canvas3d& c = editor->canvas(canvasIndex);
      at          = c.mapToRoot(Tempest::Point{c.w() / 2 - (canvasIndex == 1 ? 100 : 40), c.h() / 2});
      wrapAt      = canvasIndex == 1 ? 500 : at.x + 80;
      input.press(at);
      if(!c.isStrokeActive())
        throw std::runtime_error("the press did not start a stroke");
      pressed = true;
      drawViews();
      settle();
      drawViews();
    }
    void release() {
      input.release(at);
      pressed = false;
      drawViews();
      settle();
      drawViews();
    }
    // With `frames`, the dirty views drawn as the window's next frame would, and waited for.
    void drawViews() {
      if(!frames)
        return;
      Tempest::Device& dev = res.device;
      auto             cmd = dev.commandBuffer();
      auto             f   = dev.fence();
      {
        auto enc = cmd.startEncoding(dev);
        View3d::renderDirtyViews(enc, slot);
      }
      dev.submit(cmd, f);
      f.wait();
      slot ^= 1u;
    }

    // The other documents, each in an editor behind the one painted in, opened and composed.
    void openOthers() {
      for(size_t i = 0; i < OtherDocuments; ++i) {
        const ProjectItem doc = ws->resolveReference("p:" + otherDocument(i).generic_string());
        PaintMeshEditor*  e = &window.addWidget(new PaintMeshEditor(*ws, settings, std::make_unique<FramelessQueue>()));
        e->setGeometry(0, 0, 800, 600);
        e->setVisible(false);
        pumpUntil([&] { return e->requestContent(doc) != nullptr; });
        if(!e->open(doc))
          throw std::runtime_error("another paint mesh does not open");
        others.push_back(e);
      }
      pumpUntil([&] {
        return std::all_of(others.begin(), others.end(), [](const PaintMeshEditor* e) {
          return BaseWorker::Job::isDone(e->pendingCompose()) && e->composeLevel() == ComposeLevel::None;
        });
      });
      idle();
    }
    void closeOthers() {
      window.removeWidgets(others);
      others.clear();
    }

    // A press and one move, until their composition is delivered.
    void startStroke() {
      Canvas3d& c = editor->canvas(canvasIndex);
      at          = c.mapToRoot(Tempest::Point{c.w() / 2 - (canvasIndex == 1 ? 100 : 40), c.h() / 2});
      wrapAt      = canvasIndex == 1 ? 500 : at.x + 80;
      input.press(at);
      pressed = true;
      at.x += 2;
      input.move(at);
      settle();
    }
    // What comes between two strokes: the delivered composition shown, the next stroke prepared
    // and the work queued meanwhile done.
    void idle() {
      settle();
      pumpUntil([&] { return BaseWorker::Job::isDone(frameless->prepared); });
      res.device.waitSubmitted(60000);
    }

    void sevenCopies() {
      for(int c = 0; c < 7; ++c)
        exec.copyTexture(copy, src.texture());
    }
    void drag() {
      for(int i = 0; i < Steps; ++i) {
        at.x += 2;
        input.move(at);
        drawViews();
      }
      settle();
      drawViews();
      if(at.x > wrapAt)
        at.x -= canvasIndex == 1 ? 200 : 80;
    }

    size_t                                canvasIndex = 1;
    int                                   wrapAt      = 500;
    fs::path                              root;
    Resources                             res;
    Settings                              settings;
    Tempest::ManualClock                  clock;
    Tempest::Application                  app;
    Tempest::Window                       window;
    Tempest::InputDriver                  input;
    GpuExec                               exec;
    RenderTarget                          src, copy;
    std::unique_ptr<Workspace>            ws;
    ProjectItem                           item;
    PaintMeshEditor*                      editor = nullptr;
    std::vector<PaintMeshEditor*>         others;
    std::unique_ptr<BaseEditor::BaseTool> tool;
    EagerQueue*                           eager     = nullptr;
    FramelessQueue*                       frameless = nullptr;
    Tempest::Point                        at;
    bool                                  pressed = false;
    bool                                  frames  = false;
    uint32_t                              slot    = 0;
};

void strokeToComposition(benchmark::State& st, bool collapse, size_t canvas = 1) {
  Scene                   s(collapse, uint32_t(st.range(0)), true, canvas);
  ZorvaBench::PairedTimer timer(st, "x_seven_copies");
  for(auto _ : st)
    timer.run([&] { s.sevenCopies(); }, [&] { s.drag(); });
}

void firstStrokeStart(benchmark::State& st) {
  ZorvaBench::PairedTimer timer(st, "x_seven_copies");
  for(auto _ : st) {
    Scene s(true, uint32_t(st.range(0)), false);
    s.idle();
    timer.run([&] { s.sevenCopies(); }, [&] { s.startStroke(); });
  }
}

// The press and first move of each stroke after the first (firstStrokeStart's), with `others`
// documents open behind.
void strokeStartsAfterTheFirst(benchmark::State& st, bool others) {
  Scene s(true, uint32_t(st.range(0)), false);
  if(others)
    s.openOthers();
  s.idle();
  s.startStroke();
  s.release();
  ZorvaBench::PairedTimer timer(st, "x_seven_copies");
  for(auto _ : st) {
    s.idle();
    timer.run([&] { s.sevenCopies(); }, [&] { s.startStroke(); });
    s.drag();
    s.release();
  }
}

void laterStrokeStart(benchmark::State& st) { strokeStartsAfterTheFirst(st, false); }

void strokeBesideOpenDocuments(benchmark::State& st) {
  Scene                   s(true, uint32_t(st.range(0)), false);
  ZorvaBench::PairedTimer timer(st, "x_none_open");
  const auto              stroke = [&] {
    s.startStroke();
    s.drag();
  };
  for(auto _ : st) {
    s.closeOthers();
    s.idle();
    timer.run(
        stroke,
        [&] {
          s.release();
          s.openOthers();
        },
        stroke);
    s.release();
  }
}

void laterStrokeStartBesideOpenDocuments(benchmark::State& st) { strokeStartsAfterTheFirst(st, true); }

void strokeMemory(benchmark::State& st) {
  const uint32_t   side = uint32_t(st.range(0));
  Scene            s(true, side, false);
  Tempest::Device& dev = s.res.device;
  s.frames             = true;
  // The views' own targets are made at their first frame, before the stroke.
  s.editor->canvas(0).invalidateView();
  s.editor->canvas(1).invalidateView();
  s.drawViews();
  const double image = double(side) * double(side) * 4;
  for(auto _ : st) {
    dev.waitSubmitted(60000);
    const uint64_t heldBefore = dev.counters().textureBytesHeld;
    dev.resetTexturePeak();
    ResidentMemory::reset();
    const uint64_t residentBefore = ResidentMemory::now();
    s.press();
    s.drag();
    s.release();
    const uint64_t texturePeak      = dev.counters().textureBytesPeak;
    const uint64_t residentPeak     = ResidentMemory::peak();
    st.counters["x_image_resident"] = double(residentPeak - std::min(residentPeak, residentBefore)) / image;
    st.counters["x_image_textures"] = double(texturePeak - std::min(texturePeak, heldBefore)) / image;
    st.counters["load1"]            = ZorvaBench::loadAverage();
  }
}

void collapsed(benchmark::State& st) { strokeToComposition(st, true); }
void everyRequest(benchmark::State& st) { strokeToComposition(st, false); }
// The same drag on the 3D canvas: the dabs reach the surface in object space.
void collapsedOnTheMesh(benchmark::State& st) { strokeToComposition(st, true, 0); }

}

BENCHMARK(collapsed)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(collapsedOnTheMesh)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(firstStrokeStart)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(laterStrokeStart)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(strokeBesideOpenDocuments)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(laterStrokeStartBesideOpenDocuments)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(everyRequest)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(strokeMemory)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
