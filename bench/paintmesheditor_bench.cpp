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
// strokeBesideOpenDocuments: at 2048², with 1, 3 and 7 other 2048² paint meshes open in editors
// behind the one painted in (as tabs behind the current one), each shown once as a tab is when the
// user looks at it. The views are drawn as the window draws them: after each event the window's
// render of the views that ask for a frame runs (it leaves out views not shown), and a stroke's
// step is posted only once the frame
// showing the stroke so far is drawn. Each move of a stroke is timed from the pointer event to
// the end of the frame that shows it, against the same stroke with no other document open
// (`x_none_open`: the stroke's mean move, `x_worst_move`: its slowest; `_lo` and `_hi` the least
// and greatest ratio of the iterations). The two strokes alternate which goes first, and each
// follows an untimed stroke after its documents were opened or closed. With `shown` 0 the other
// tabs are never shown nor laid out: their views have no picture yet and are not drawn, so the
// difference between the two is what drawing the views of tabs behind costs.
//
// laterStrokeStartBesideOpenDocuments: a press and first move of each stroke after one has ended,
// with three other documents open behind, against the seven copies.
//
// strokeAfterTabSwitch: two 2048² paint meshes in tabs, shown and drawn as above. A click brings
// the other tab to the front and a stroke starts right after it; 0.5 s after its release a second
// stroke starts. Each move (the press's dab first) is timed to the end of the frame that shows
// it, against a hover frame of the same canvas (the brush ring moved with the button up, the
// median of eight) in the same iteration: `x_hover_first` and `x_hover_median` for the stroke
// after the switch, `x_hover_first_second` and `x_hover_median_second` for the stroke 0.5 s
// later. `compositions` counts the compositions (whole or prepared) the paint worker started
// from the click to the end of the second stroke's last move, a stroke's steps left out.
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
#include "platform/core/log.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/window.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "ui/widgets/view3d.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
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
// With `drawn`, the views are drawn as the window draws them: a step waits for the frame that
// shows the stroke so far.
class FramelessQueue : public ComposeQueue {
  public:
    explicit FramelessQueue(bool drawn = false) : drawn(drawn) {}
    bool                             windowHasFramesDue(GpuExec&) const override { return drawn && View3d::anyDirty(); }
    std::shared_ptr<BaseWorker::Job> prepareStroke(const Request& r) override {
      auto job = ComposeQueue::prepareStroke(r);
      if(job != nullptr)
        prepared = job;
      return job;
    }
    // The last job that prepared a stroke.
    std::shared_ptr<BaseWorker::Job> prepared;
    bool                             drawn;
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
constexpr size_t OtherDocuments = 7;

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

// The compositions the paint worker starts outside a stroke's steps, read from its log.
class CompositionLog {
  public:
    CompositionLog() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode, const char* text) {
        const std::string line(text);
        const bool        starts = line.find(" - ") == std::string::npos;
        if(starts && (line.rfind("full composing: ", 0) == 0 || line.rfind("preparing a stroke: ", 0) == 0))
          started.fetch_add(1);
      });
    }
    ~CompositionLog() { Tempest::Log::setOutputCallback({}); }
    CompositionLog(const CompositionLog&)            = delete;
    CompositionLog& operator=(const CompositionLog&) = delete;

    std::atomic<uint64_t> started{0};
};

struct Scene {
    // canvas: 1 the UV canvas, 0 the 3D canvas. drawn: the views are drawn after every event as
    // the window draws them, and a step waits for the frame showing the stroke.
    Scene(bool collapse, uint32_t side, bool startStroke = true, size_t canvas = 1, bool drawn = false)
      : canvasIndex(canvas), frames(drawn), root(fs::temp_directory_path() / "zorva-paintmesheditor-bench"),
        res(prepare(root, side), setup()), settings(root / "settings.json"), app(&clock), window(800, 600),
        input(window, &clock), exec(res), src(res.device, Tempest::TextureFormat::RGBA8, side, side),
        copy(res.device, Tempest::TextureFormat::RGBA8, side, side) {
      ws = std::make_unique<Workspace>(root / "std/std.rpro", std::make_unique<BackgroundWorkerSet>(res));
      if(!ws->openProject(root / "p/p.rpro"))
        throw std::runtime_error("the project does not open");
      item = ws->resolveReference("p:meshes/m.dmat");
      std::unique_ptr<ComposeQueue> q;
      if(collapse) {
        auto f    = std::make_unique<FramelessQueue>(drawn);
        frameless = f.get();
        queues.push_back(frameless);
        q = std::move(f);
      } else {
        auto e = std::make_unique<EagerQueue>();
        eager  = e.get();
        q      = std::move(e);
      }
      editor = &window.addWidget(new PaintMeshEditor(*ws, settings, std::move(q)));
      editor->setGeometry(0, 0, 800, 600);
      editors.push_back(editor);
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
    // With `frames`, the dirty views drawn as the window's next frame would, and waited for;
    // the views learn what the frame cost, as the window tells them.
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
      const auto submitted = std::chrono::steady_clock::now();
      dev.submit(cmd, f);
      f.wait();
      const auto gpuMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - submitted);
      View3d::frameCompleted(slot, uint64_t(gpuMs.count()));
      slot ^= 1u;
    }

    // The other documents, each in an editor behind the one painted in, opened and composed;
    // with `shown`, each brought to the front once and drawn, as a tab the user looked at.
    void openOthers(size_t count = 3, bool shown = false) {
      for(size_t i = 0; i < count; ++i) {
        const ProjectItem doc = ws->resolveReference("p:" + otherDocument(i).generic_string());
        auto              q   = std::make_unique<FramelessQueue>(frames);
        queues.push_back(q.get());
        PaintMeshEditor* e = &window.addWidget(new PaintMeshEditor(*ws, settings, std::move(q)));
        e->setVisible(false);
        // A tab never shown has not been laid out: its views have no picture to draw into.
        if(shown)
          e->setGeometry(0, 0, 800, 600);
        pumpUntil([&] { return e->requestContent(doc) != nullptr; });
        if(!e->open(doc))
          throw std::runtime_error("another paint mesh does not open");
        others.push_back(e);
        editors.push_back(e);
      }
      pumpUntil([&] {
        return std::all_of(others.begin(), others.end(), [](const PaintMeshEditor* e) {
          return BaseWorker::Job::isDone(e->pendingCompose()) && e->composeLevel() == ComposeLevel::None;
        });
      });
      if(shown) {
        for(PaintMeshEditor* e : others) {
          bringToFront(*e);
          quiet();
        }
        bringToFront(*editor);
      }
      idle();
    }
    void closeOthers() {
      for(PaintMeshEditor* e : others)
        editors.erase(std::find(editors.begin(), editors.end(), e));
      window.removeWidgets(others);
      others.clear();
      // The first queue is the painted editor's.
      if(queues.size() > 1)
        queues.erase(queues.begin() + 1, queues.end());
    }

    // As a click on its tab does: the editor is shown and every other one hidden.
    void bringToFront(PaintMeshEditor& front) {
      for(PaintMeshEditor* e : editors)
        if(e != &front)
          e->setVisible(false);
      front.setVisible(true);
      front.broughtToFront();
    }

    // One turn of the window's loop: the results delivered, the views that ask for it drawn,
    // then the timers (a stroke's step waits for that frame).
    void frame() {
      ws->poll();
      if(View3d::anyDirty())
        drawViews();
      clock.advance(5);
      Tempest::Application::processEvents();
    }
    // Turns the loop until everything asked for is done and delivered, nothing is left to draw
    // and the GPU is idle.
    void quiet() {
      auto busy = [&] {
        for(const PaintMeshEditor* e : editors)
          if(!BaseWorker::Job::isDone(e->pendingCompose()) || e->composeLevel() != ComposeLevel::None)
            return true;
        for(const FramelessQueue* q : queues)
          if(!BaseWorker::Job::isDone(q->prepared))
            return true;
        return View3d::anyDirty();
      };
      do {
        frame();
      } while(busy());
      for(int i = 0; i < 20; ++i)
        frame();
      res.device.waitSubmitted(60000);
    }
    // Turns the loop for `ms` of real time.
    void turnFor(double ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
      while(std::chrono::steady_clock::now() < until) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    // Milliseconds from `event` to the end of the frame that follows it.
    template <class Event>
    double shown(Event&& event) {
      const auto t0 = std::chrono::steady_clock::now();
      event();
      ws->poll();
      drawViews();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      clock.advance(5);
      Tempest::Application::processEvents();
      return ms;
    }
    // The brush ring moved over the canvas with the button up, eight times: the median frame.
    double hoverFrame() {
      Canvas3d&           c = editor->canvas(canvasIndex);
      std::vector<double> ms;
      for(int i = 0; i < 8; ++i) {
        const Tempest::Point p = c.mapToRoot(Tempest::Point{c.w() / 2 - 100 + 25 * i, c.h() / 2 + (i % 2) * 30});
        ms.push_back(shown([&] { input.move(p); }));
      }
      return ZorvaBench::median(ms);
    }
    // A stroke across the middle of the canvas of `on`: the press's dab and `moves` moves, each
    // timed to its frame; released at the end. Starts `dy` pixels below the middle.
    std::vector<double> timedStroke(PaintMeshEditor& on, int moves, int dy) {
      Canvas3d&            c     = on.canvas(canvasIndex);
      const Tempest::Point start = c.mapToRoot(Tempest::Point{c.w() / 2 - 100, c.h() / 2 + dy});
      std::vector<double>  ms;
      ms.push_back(shown([&] { input.press(start); }));
      if(!c.isStrokeActive())
        throw std::runtime_error("the press did not start a stroke");
      for(int i = 1; i <= moves; ++i)
        ms.push_back(shown([&] { input.move(Tempest::Point{start.x + 200 * i / moves, start.y + (i % 2) * 6}); }));
      input.release(Tempest::Point{start.x + 200, start.y});
      return ms;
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

    size_t                        canvasIndex = 1;
    bool                          frames      = false;
    int                           wrapAt      = 500;
    fs::path                      root;
    Resources                     res;
    Settings                      settings;
    Tempest::ManualClock          clock;
    Tempest::Application          app;
    Tempest::Window               window;
    Tempest::InputDriver          input;
    GpuExec                       exec;
    RenderTarget                  src, copy;
    std::unique_ptr<Workspace>    ws;
    ProjectItem                   item;
    PaintMeshEditor*              editor = nullptr;
    std::vector<PaintMeshEditor*> others;
    // Every editor of the window, the one opened first first, and their queues.
    std::vector<PaintMeshEditor*>         editors;
    std::vector<FramelessQueue*>          queues;
    std::unique_ptr<BaseEditor::BaseTool> tool;
    EagerQueue*                           eager     = nullptr;
    FramelessQueue*                       frameless = nullptr;
    Tempest::Point                        at;
    bool                                  pressed = false;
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

double mean(const std::vector<double>& v) {
  double sum = 0;
  for(double x : v)
    sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

// Per iteration: the ratios of the measured figure to its reference; reported as the median with
// the least and the greatest beside it.
class Ratios {
  public:
    void add(const std::string& name, double measured, double reference) {
      figures[name].push_back(reference > 0 ? measured / reference : 0);
    }
    void report(benchmark::State& st) {
      for(auto& [name, v] : figures) {
        st.counters[name]         = ZorvaBench::median(v);
        st.counters[name + "_lo"] = *std::min_element(v.begin(), v.end());
        st.counters[name + "_hi"] = *std::max_element(v.begin(), v.end());
      }
      st.counters["load1"] = ZorvaBench::loadAverage();
    }

  private:
    std::map<std::string, std::vector<double>> figures;
};

constexpr int TimedMoves = 8;

void strokeBesideOpenDocuments(benchmark::State& st) {
  const size_t count = size_t(st.range(1));
  const bool   shown = st.range(2) != 0;
  Scene        s(true, uint32_t(st.range(0)), false, 1, true);
  s.quiet();
  s.timedStroke(*s.editor, TimedMoves, 40);
  s.quiet();
  Ratios ratios;
  bool   open = false;
  // A stroke after the documents were opened or closed, untimed, then the timed one.
  const auto stroke = [&] {
    if(s.others.empty() == open) {
      if(open)
        s.openOthers(count, shown);
      else
        s.closeOthers();
      s.timedStroke(*s.editor, TimedMoves, 40);
      s.quiet();
    }
    std::vector<double> ms = s.timedStroke(*s.editor, TimedMoves, 0);
    s.quiet();
    return ms;
  };
  size_t round = 0;
  for(auto _ : st) {
    // None, open | open, none | none, open ...: the order alternates, and the documents are
    // opened or closed once every other iteration.
    std::vector<double> none, beside;
    for(int k = 0; k < 2; ++k) {
      open                   = (round % 2 == 0) == (k == 1);
      (open ? beside : none) = stroke();
    }
    ++round;
    ratios.add("x_none_open", mean(beside), mean(none));
    ratios.add("x_worst_move", *std::max_element(beside.begin(), beside.end()),
               *std::max_element(none.begin(), none.end()));
    st.counters["none_ms"] = mean(none);
  }
  s.closeOthers();
  ratios.report(st);
}

void strokeAfterTabSwitch(benchmark::State& st) {
  Scene s(true, uint32_t(st.range(0)), false, 1, true);
  s.openOthers(1, true);
  s.quiet();
  CompositionLog log;
  Ratios         ratios;
  for(auto _ : st) {
    const double hover = s.hoverFrame();
    s.quiet();
    // The editor behind comes to the front, and the stroke starts at once.
    PaintMeshEditor& next   = s.editor == s.editors[0] ? *s.others[0] : *s.editors[0];
    const uint64_t   before = log.started.load();
    s.bringToFront(next);
    s.editor                        = &next;
    const std::vector<double> first = s.timedStroke(next, TimedMoves, 0);
    s.turnFor(500);
    const std::vector<double> second = s.timedStroke(next, TimedMoves, 40);
    st.counters["compositions"]      = double(log.started.load() - before);
    ZorvaBench::printMoves("hover " + std::to_string(int(hover)) + " ms; after the switch", first);
    ZorvaBench::printMoves("0.5 s later", second);
    s.quiet();
    ratios.add("x_hover_first", first.front(), hover);
    ratios.add("x_hover_median", ZorvaBench::median(first), hover);
    ratios.add("x_hover_first_second", second.front(), hover);
    ratios.add("x_hover_median_second", ZorvaBench::median(second), hover);
    st.counters["hover_ms"] = hover;
  }
  ratios.report(st);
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
BENCHMARK(strokeBesideOpenDocuments)
    ->ArgsProduct({{2048}, {1, 3, 7}, {1, 0}})
    ->ArgNames({"side", "others", "shown"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);
BENCHMARK(strokeAfterTabSwitch)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(laterStrokeStartBesideOpenDocuments)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(everyRequest)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(strokeMemory)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
