// How soon a pointer move shows on screen in the real program's paint-mesh editor (needs a
// display of at least 1024 x 768: run under xvfb-run -a -s "-screen 0 1280x1024x24"). The program
// opens a generated project whose paint mesh has one texture set of 1024² or 2048² with 10
// layers, painted on the top one; an X client moves the pointer over the UV canvas through XTest
// and polls the screen with XGetImage until the first pixel changes:
//  - with the button up, only the brush ring moves: any pixel around the new position;
//  - during a stroke, the stroke itself: the pixels at the new position, which only the new
//    segment of the stroke paints.
// Printed per size: the median time of each (`up_ms`, `stroke_ms`), their ratio (`x_up`, the
// goal being at most 2), the slowest move of the stroke (`worst_ms`, the press's first move
// included, a move that never showed counting as the time-out) against the same median
// (`x_up_worst`, the goal being at most 3) and the load.
//
// In every case the ring's median, the reference, is taken once the program's log says it is at
// rest (the stroke rehearsal after the document's composition ended, no job queued or running),
// again when a job started meanwhile; one above 300 ms is refused. Each ratio is printed beside
// both times, and a reference that swung by more than 2x between iterations is flagged
// (`up_ms_swing`).
//
// BM_FirstStrokes: a new program each iteration, with empty pipeline and shader caches of its
// own, on a project whose 2048² paint mesh opens at start. Once its window rests: the first stroke
// after the start-up, a second one 0.5 s after the first one's release, and a stroke right after
// another 2048² paint mesh opened from the asset browser shows its composition; each move (the
// press's dab first) timed to its first changed pixel against the median ring move of the canvas
// (`x_up_first_startup`, `x_up_first_second`, `x_up_median_second`, `x_up_first_open`; goals 3,
// 3, 2 and 3). The first moves after the press's dab are where the stroke's first step on the
// worker shows: the slowest of them in the first stroke after the start-up and in the one after
// the open, against the same median (`x_up_move_startup`, `x_up_move_open`; goal 3). The screen
// and the log after the last stroke are kept as strokelatency-first-<n>.png and .log in the
// working folder.
//
// BM_StrokeAfterTabSwitch: four 2048² paint meshes open in tabs, each shown once. A click on
// another tab and a stroke right after it, then a second stroke 0.5 s after the first one's
// release; each move (the press's dab first) timed to its first changed pixel against the median
// ring move of the same canvas: `x_up_first` and `x_up_median` for the stroke after the switch,
// `x_up_first_second` and `x_up_median_second` for the one 0.5 s later (goals 3 and 2). The
// screen after the two strokes and the program's log are kept as strokelatency-tabs-<n>.png and
// .log in the working folder.
#include "bench/gfxbench.h"
#include "bench/layeredsquare.h"
#include "bench/realprogram.h"
#include "bench/restreference.h"
#include "platform/image/pixmap.h"
// After the program's headers: the X headers define names they use.
#include "bench/fakeinput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

namespace {

constexpr size_t Layers = 10;
// Moves per figure.
constexpr int Moves = 24;
// How long a move of the stroke may take to show before it counts as missed.
constexpr double StrokeTimeoutMs = 30000;

// Window pixels of the UV canvas, read from the widget tree the program writes.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    int w() const { return right - left; }
    int h() const { return bottom - top; }
};

// A project with `count` paint meshes (squares, "m.dmat", "m1.dmat" ...) whose sets of `side`²
// have fills and painted layers alternating, the top one painted, opened in tabs at start.
void writeProject(const fs::path& dir, uint32_t side, size_t count = 1) {
  fs::create_directories(dir / "meshes");
  std::string files = R"("meshes/m.dmat")";
  for(size_t i = 1; i < count; ++i)
    files += R"(, "meshes/m)" + std::to_string(i) + R"(.dmat")";
  std::ofstream(dir / "p.rpro") << R"({"files": [)" << files << "]}";
  Tempest::Device& device = ZorvaBench::device();
  // Dark fills, so that the brush's colour shows on them.
  const Paint::PaintMesh doc = ZorvaBench::layeredSquare(device, side, Layers, 0, [](size_t i) {
    return Vec4{0.05f * float(i) / float(Layers), 0.1f, 0.15f, 1};
  });
  doc.save(dir / "meshes/m.dmat", &device);
  for(size_t i = 1; i < count; ++i)
    fs::copy_file(dir / "meshes/m.dmat", dir / "meshes" / ("m" + std::to_string(i) + ".dmat"));
}

class Screen {
  public:
    Screen() : dpy(XOpenDisplay(nullptr)) {
      if(dpy == nullptr)
        throw std::runtime_error("no display (run under xvfb-run)");
      int ev = 0, err = 0, major = 0, minor = 0;
      if(!XTestQueryExtension(dpy, &ev, &err, &major, &minor))
        throw std::runtime_error("the display has no XTest extension");
    }
    ~Screen() { XCloseDisplay(dpy); }
    Screen(const Screen&)            = delete;
    Screen& operator=(const Screen&) = delete;

    // The top-level window with that title, or 0.
    Window find(const char* title) const { return ZorvaBench::findWindow(dpy, title); }

    // Window coordinates to screen coordinates.
    void origin(Window w) { std::tie(ox, oy) = ZorvaBench::windowOrigin(dpy, w); }

    std::vector<char> grab(int x, int y, int w, int h) const {
      XImage* img =
          XGetImage(dpy, DefaultRootWindow(dpy), ox + x, oy + y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
      if(img == nullptr)
        return {};
      std::vector<char> out(img->data, img->data + size_t(img->bytes_per_line) * size_t(h));
      XDestroyImage(img);
      return out;
    }

    void move(int x, int y) { ZorvaBench::fakeMove(dpy, ox + x, oy + y); }
    void button(bool down) { ZorvaBench::fakeButton(dpy, down); }

    // Milliseconds from the move to (x, y) until the box (w x h centred there) first differs
    // from what it showed before; -1 when it did not within the time-out.
    double moveAndWait(int x, int y, int w, int h, double timeoutMs) {
      return timeChange(x, y, w, h, timeoutMs, [&] { move(x, y); });
    }

    // Milliseconds from the button going down at (x, y) until the box (w x h centred there)
    // first differs; -1 when it did not within the time-out.
    double pressAndWait(int x, int y, int w, int h, double timeoutMs) {
      return timeChange(x, y, w, h, timeoutMs, [&] { button(true); });
    }

    // The window's size.
    std::pair<int, int> size(Window w) const {
      XWindowAttributes a{};
      XGetWindowAttributes(dpy, w, &a);
      return {a.width, a.height};
    }

    // The window's area (w x h from its origin) as a PNG.
    void screenshot(int w, int h, const fs::path& file) const {
      XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), ox, oy, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
      if(img == nullptr)
        return;
      Tempest::Pixmap pm(uint32_t(w), uint32_t(h), Tempest::Pixmap::Format::RGB);
      auto*           out = static_cast<uint8_t*>(pm.data());
      for(int y = 0; y < h; ++y)
        for(int x = 0; x < w; ++x) {
          const unsigned long p = XGetPixel(img, x, y);
          uint8_t*            o = out + (size_t(y) * size_t(w) + size_t(x)) * 3;
          o[0]                  = uint8_t((p >> 16) & 0xff);
          o[1]                  = uint8_t((p >> 8) & 0xff);
          o[2]                  = uint8_t(p & 0xff);
        }
      XDestroyImage(img);
      pm.save(file.string());
    }

    // Milliseconds from `act` until the box (w x h centred at x, y) first differs from what it
    // showed before; -1 when it did not within the time-out.
    template <class Act>
    double timeChange(int x, int y, int w, int h, double timeoutMs, Act&& act) {
      const auto before = grab(x - w / 2, y - h / 2, w, h);
      const auto start  = Clock::now();
      act();
      for(;;) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if(grab(x - w / 2, y - h / 2, w, h) != before)
          return ms;
        if(ms > timeoutMs)
          return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }

    // Until the area stayed the same for `quietMs`.
    bool waitQuiet(const Area& a, double quietMs, double timeoutMs) {
      const auto start = Clock::now();
      auto       last  = grab(a.left, a.top, a.w(), a.h());
      auto       since = Clock::now();
      while(std::chrono::duration<double, std::milli>(Clock::now() - start).count() < timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto now = grab(a.left, a.top, a.w(), a.h());
        if(now != last) {
          last  = std::move(now);
          since = Clock::now();
        } else if(std::chrono::duration<double, std::milli>(Clock::now() - since).count() >= quietMs) {
          return true;
        }
      }
      return false;
    }

  private:
    Display* dpy;
    int      ox = 0, oy = 0;
};

// The shown rectangle of the widget named `name` in the tree file, or an empty area.
Area widgetArea(const fs::path& tree, const std::string& name) {
  const ZorvaBench::ShownArea a = ZorvaBench::shownArea(tree, name);
  return a.w > 0 ? Area{a.x, a.y, a.x + a.w, a.y + a.h} : Area{};
}

double median(std::vector<double> v) {
  v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
  if(v.empty())
    return -1;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Until the program's log tells that m.dmat was composed and its window is found; the window,
// or 0 when that did not come by the deadline.
Window waitComposed(const ZorvaBench::RealProgram& prog, const Screen& screen, Clock::time_point deadline) {
  Window win = 0;
  while(Clock::now() < deadline && (prog.logText().find("full composing: m.dmat - OK") == std::string::npos ||
                                    (win = screen.find("Zorva Materials")) == 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return win;
}

// A click in the middle of the widget named `name`; false when the tree does not show it.
bool clickWidget(Screen& screen, const fs::path& tree, const std::string& name) {
  const Area t = widgetArea(tree, name);
  if(t.w() <= 0)
    return false;
  screen.move((t.left + t.right) / 2, (t.top + t.bottom) / 2);
  screen.button(true);
  screen.button(false);
  return true;
}

// The window's picture and the program's log as `name`.png and .log in the working folder.
void keepScreen(const Screen& screen, Window win, const ZorvaBench::RealProgram& prog, const std::string& name) {
  const auto [w, h] = screen.size(win);
  screen.screenshot(w, h, name + ".png");
  std::ofstream(name + ".log") << prog.logText();
}

// Per counter, its ratio in each iteration.
using Ratios = std::map<std::string, std::vector<double>>;

// Each counter the median of its iterations, and the load; nothing when no iteration ended.
void reportRatios(benchmark::State& st, const Ratios& ratios) {
  if(ratios.empty())
    return;
  for(const auto& [name, values] : ratios)
    st.counters[name] = median(values);
  st.counters["load1"] = ZorvaBench::loadAverage();
}

// The median of eight ring moves over the canvas with the button up.
double ringMedian(Screen& screen, const Area& canvas) {
  std::vector<double> up;
  for(int i = 0; i < 8; ++i) {
    const int x = canvas.left + 60 + (i * 37) % (canvas.w() - 120);
    const int y = i % 2 == 0 ? canvas.top + 60 : canvas.bottom - 60;
    up.push_back(screen.moveAndWait(x, y, 81, 81, 10000));
    screen.waitQuiet(canvas, 200, 10000);
  }
  return median(up);
}

// Hover references are taken at rest: a ring move while the stroke rehearsal or a composition
// runs measures them (71 to 572 ms between two iterations). At rest, on a machine loaded four
// times over, the ring takes some 100 ms; above the ceiling the reference is refused.
constexpr double RingCeilingMs = 300;

// Until the program's log says it is at rest (the stroke rehearsal that follows an opened
// document's composition ended, no job queued or running); the state then, not at rest when the
// deadline came first.
ZorvaBench::WorkState waitAtRest(const ZorvaBench::RealProgram& prog, Clock::time_point deadline) {
  ZorvaBench::WorkState state;
  while((state = *ZorvaBench::workStateAt(prog.logText()), !state.rehearsed || state.busy) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return state;
}

// The ring's median move at rest, measured again (three times at most) when a job started
// meanwhile; -1 when the program did not come to rest.
double ringAtRest(const ZorvaBench::RealProgram& prog, Screen& screen, const Area& canvas, Clock::time_point deadline) {
  for(int attempt = 0; attempt < 3; ++attempt) {
    const ZorvaBench::WorkState before = waitAtRest(prog, deadline);
    if(!before.rehearsed || before.busy)
      return -1;
    const double                ms    = ringMedian(screen, canvas);
    const ZorvaBench::WorkState after = *ZorvaBench::workStateAt(prog.logText());
    if(!after.busy && after.started == before.started)
      return ms;
    std::fprintf(stderr, "a job ran during the ring's moves: the reference is taken again\n");
  }
  return -1;
}

// The square in the middle of the canvas that the strokes cross.
Area strokeSquare(const Area& canvas) {
  const int half = std::min(canvas.w(), canvas.h()) * 3 / 10;
  return Area{(canvas.left + canvas.right) / 2 - half, (canvas.top + canvas.bottom) / 2 - half,
              (canvas.left + canvas.right) / 2 + half, (canvas.top + canvas.bottom) / 2 + half};
}

// A stroke across the square, `row` pixels below its top, rows apart from the last one's: the
// press's dab first, then each move, in milliseconds to the first changed pixel.
std::vector<double> strokeAcross(Screen& screen, const Area& square, int row) {
  std::vector<double> ms;
  int                 x = square.left + 20, y = square.top + row;
  screen.move(x, y);
  ms.push_back(screen.pressAndWait(x, y, 3, 3, StrokeTimeoutMs));
  for(int i = 0; i < Moves / 2; ++i) {
    x += square.w() / (Moves / 2 + 2);
    y = square.top + row + (i % 2 == 0 ? square.h() / 4 : 0);
    ms.push_back(screen.moveAndWait(x, y, 3, 3, StrokeTimeoutMs));
  }
  screen.button(false);
  return ms;
}

// A first move that never showed counts as the time-out.
double firstOf(const std::vector<double>& v) { return v.front() < 0 ? StrokeTimeoutMs : v.front(); }

// The slowest of the moves after the press's dab; one that never showed counts as the time-out.
double slowestMoveOf(const std::vector<double>& v) {
  double slowest = 0;
  for(size_t i = 1; i < v.size(); ++i)
    slowest = std::max(slowest, v[i] < 0 ? StrokeTimeoutMs : v[i]);
  return slowest;
}

void BM_StrokeLatency(benchmark::State& st) {
  const uint32_t side = uint32_t(st.range(0));
  const fs::path root = fs::temp_directory_path() / ("zorva-strokelatency-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeProject(root / "p", side);
  ZorvaBench::RestReference ring(st, "up_ms", RingCeilingMs);

  for(auto _ : st) {
    ZorvaBench::RealProgram prog(root, root / "p" / "p.rpro");
    Screen                  screen;
    const auto              deadline = Clock::now() + std::chrono::minutes(5);
    const Window            win      = waitComposed(prog, screen, deadline);
    if(win == 0) {
      st.SkipWithError("the program did not open the project (see its log)");
      break;
    }
    Area canvas;
    while(Clock::now() < deadline && (canvas = widgetArea(prog.home() / "tree.txt", "canvas-uv")).w() <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if(canvas.w() < 200 || canvas.h() < 200) {
      st.SkipWithError("the UV canvas is not shown at a usable size (see tree.txt)");
      break;
    }
    screen.origin(win);
    screen.move((canvas.left + canvas.right) / 2, (canvas.top + canvas.bottom) / 2);
    screen.waitQuiet(canvas, 1000, 60000);
    const ZorvaBench::WorkState rest = waitAtRest(prog, deadline);
    if(!rest.rehearsed || rest.busy) {
      st.SkipWithError("the program did not come to rest (see its log)");
      break;
    }

    // The button up, at rest: the ring jumps between two rows; the box holds the ring at either
    // place.
    std::vector<double> up;
    for(int i = 0; i < Moves; ++i) {
      const int x = canvas.left + 60 + (i * 37) % (canvas.right - canvas.left - 120);
      const int y = i % 2 == 0 ? canvas.top + 60 : canvas.bottom - 60;
      up.push_back(screen.moveAndWait(x, y, 81, 81, 10000));
      if(i == 2 && std::count(up.begin(), up.end(), -1.0) == 3) {
        st.SkipWithError("the brush ring does not show on the UV canvas");
        break;
      }
      screen.waitQuiet(canvas, 200, 10000);
    }
    if(st.error_occurred())
      break;

    // During a stroke: a zigzag across the mesh's square (the middle of the canvas) whose ends
    // on one side lie further apart than the brush is wide, so that the pixels at each new
    // position are painted by that move's segment only. The next move follows soon after the previous one showed, as a
    // hand moves on, so compositions are running through most of them.
    const int           half = std::min(canvas.w(), canvas.h()) * 3 / 10;
    const Area          square{(canvas.left + canvas.right) / 2 - half, (canvas.top + canvas.bottom) / 2 - half,
                      (canvas.left + canvas.right) / 2 + half, (canvas.top + canvas.bottom) / 2 + half};
    std::vector<double> stroke;
    int                 x = square.left, y = square.top;
    screen.move(x, y);
    screen.waitQuiet(canvas, 300, 10000);
    screen.button(true);
    for(int i = 0; i < Moves; ++i) {
      x += square.w() / Moves;
      y = i % 2 == 0 ? square.bottom : square.top;
      stroke.push_back(screen.moveAndWait(x, y, 3, 3, StrokeTimeoutMs));
      if(i == 2 && std::count(stroke.begin(), stroke.end(), -1.0) == 3) {
        st.SkipWithError("the stroke does not show where the pointer goes");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    screen.button(false);
    screen.waitQuiet(canvas, 1000, 120000);

    const double upMs = median(up), strokeMs = median(stroke);
    double       worstMs = 0;
    for(double v : stroke)
      worstMs = std::max(worstMs, v < 0 ? StrokeTimeoutMs : v);
    if(!ring.take(upMs))
      break;
    st.counters["stroke_ms"]  = strokeMs;
    st.counters["x_up"]       = ring.ratio("x_up", strokeMs);
    st.counters["worst_ms"]   = worstMs;
    st.counters["x_up_worst"] = ring.ratio("x_up_worst", worstMs);
    st.counters["missed"] =
        double(std::count(up.begin(), up.end(), -1.0) + std::count(stroke.begin(), stroke.end(), -1.0));
    st.counters["load1"] = ZorvaBench::loadAverage();
    std::fprintf(stderr, "%u²: stroke moves (ms):", side);
    for(double v : stroke)
      std::fprintf(stderr, " %.0f", v);
    std::fprintf(stderr, "\n%u²: ring moves (ms):", side);
    for(double v : up)
      std::fprintf(stderr, " %.0f", v);
    std::fprintf(stderr, "\n");
  }
  fs::remove_all(root);
}
BENCHMARK(BM_StrokeLatency)->Arg(1024)->Arg(2048)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The name of the i-th document's tab.
std::string tabOf(size_t i) { return i == 0 ? "tab:m.dmat" : "tab:m" + std::to_string(i) + ".dmat"; }

void BM_StrokeAfterTabSwitch(benchmark::State& st) {
  const uint32_t side  = uint32_t(st.range(0));
  const size_t   count = 4;
  const fs::path root  = fs::temp_directory_path() / ("zorva-strokelatency-tabs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeProject(root / "p", side, count);
  Ratios                    ratios;
  int                       shot = 0;
  ZorvaBench::RestReference ring(st, "up_ms", RingCeilingMs);

  for(auto _ : st) {
    ZorvaBench::RealProgram prog(root, root / "p" / "p.rpro");
    Screen                  screen;
    const auto              deadline = Clock::now() + std::chrono::minutes(5);
    const fs::path          tree     = prog.home() / "tree.txt";
    const Window            win      = waitComposed(prog, screen, deadline);
    Area                    canvas;
    while(Clock::now() < deadline &&
          ((canvas = widgetArea(tree, "canvas-uv")).w() <= 0 || widgetArea(tree, tabOf(count - 1)).w() <= 0))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if(win == 0 || canvas.w() < 200 || canvas.h() < 200) {
      st.SkipWithError("the program did not show the project's tabs and canvas (see its log and tree.txt)");
      break;
    }
    screen.origin(win);
    const auto click = [&](const std::string& name) { clickWidget(screen, tree, name); };
    // Each tab shown once, the last one left in front.
    for(size_t i = 0; i < count; ++i) {
      click(tabOf((i + 1) % count));
      screen.waitQuiet(canvas, 1500, 120000);
    }
    // The ring moving over the canvas, button up, at rest.
    if(!ring.take(ringAtRest(prog, screen, canvas, deadline)))
      break;
    const double upMs   = ring.ms();
    const Area   square = strokeSquare(canvas);
    // The click on the first tab and, at once, the stroke on its canvas.
    click(tabOf(0));
    const std::vector<double> first = strokeAcross(screen, square, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<double> second = strokeAcross(screen, square, square.h() / 2);
    screen.waitQuiet(canvas, 1500, 120000);
    keepScreen(screen, win, prog, "strokelatency-tabs-" + std::to_string(++shot));

    ratios["x_up_first"].push_back(ring.ratio("x_up_first", firstOf(first)));
    ratios["x_up_median"].push_back(ring.ratio("x_up_median", median(first)));
    ratios["x_up_first_second"].push_back(ring.ratio("x_up_first_second", firstOf(second)));
    ratios["x_up_median_second"].push_back(ring.ratio("x_up_median_second", median(second)));
    ZorvaBench::printMoves(
        "tabs " + std::to_string(side) + "²: ring " + std::to_string(int(upMs)) + " ms; after the switch", first);
    ZorvaBench::printMoves("0.5 s later", second);
  }
  reportRatios(st, ratios);
  fs::remove_all(root);
}

void BM_FirstStrokes(benchmark::State& st) {
  const uint32_t side = uint32_t(st.range(0));
  const fs::path root = fs::temp_directory_path() / ("zorva-strokelatency-first-" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeProject(root / "p", side, 2);
  Ratios                    ratios;
  int                       shot = 0;
  ZorvaBench::RestReference ring(st, "up_ms", RingCeilingMs);

  for(auto _ : st) {
    // Two paint meshes; only the first opens at start (the program keeps its open tabs in the
    // project file when it ends).
    std::ofstream(root / "p" / "p.rpro") << R"({"files": ["meshes/m.dmat"]})";
    // The program's pipeline cache lives in its fresh home; the driver's shader cache here.
    const fs::path cache = root / ("cache-" + std::to_string(shot + 1));
    fs::remove_all(cache);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ZorvaBench::RealProgram prog(root, root / "p" / "p.rpro");
    Screen                  screen;
    const auto              deadline = Clock::now() + std::chrono::minutes(5);
    const fs::path          tree     = prog.home() / "tree.txt";
    const Window            win      = waitComposed(prog, screen, deadline);
    Area                    canvas;
    while(Clock::now() < deadline && (canvas = widgetArea(tree, "canvas-uv")).w() <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if(win == 0 || canvas.w() < 200 || canvas.h() < 200) {
      st.SkipWithError("the program did not show the paint mesh's canvas (see its log and tree.txt)");
      break;
    }
    screen.origin(win);
    screen.move((canvas.left + canvas.right) / 2, (canvas.top + canvas.bottom) / 2);
    screen.waitQuiet(canvas, 1500, 120000);
    if(!ring.take(ringAtRest(prog, screen, canvas, deadline)))
      break;
    const Area square = strokeSquare(canvas);

    const std::vector<double> first = strokeAcross(screen, square, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<double> later = strokeAcross(screen, square, square.h() / 3);
    screen.waitQuiet(canvas, 1500, 120000);

    // The other paint mesh from the asset browser; the stroke as soon as its composition shows.
    const auto click = [&](const std::string& name) { return clickWidget(screen, tree, name); };
    const auto shown = [&](const std::string& name) {
      while(Clock::now() < deadline && widgetArea(tree, name).w() <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return widgetArea(tree, name).w() > 0;
    };
    if(!shown("category:Meshes") || !click("category:Meshes")) {
      st.SkipWithError("the asset browser did not show its meshes (see tree.txt)");
      break;
    }
    // The tile is named after the file, with or without its extension as the browser shows it.
    while(Clock::now() < deadline && widgetArea(tree, "tile:m1").w() <= 0 && widgetArea(tree, "tile:m1.dmat").w() <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if(!click("tile:m1") && !click("tile:m1.dmat")) {
      st.SkipWithError("the asset browser did not show the second paint mesh (see tree.txt)");
      break;
    }
    const size_t seen = prog.logText().size();
    if(!prog.waitLog("full composing: m1.dmat - OK", seen, std::chrono::minutes(2))) {
      st.SkipWithError("the second paint mesh did not open (see its log)");
      break;
    }
    Area opened2;
    while(Clock::now() < deadline && (opened2 = widgetArea(tree, "canvas-uv")).w() <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<double> afterOpen = strokeAcross(screen, strokeSquare(opened2), square.h() / 2);
    screen.waitQuiet(canvas, 1500, 120000);
    keepScreen(screen, win, prog, "strokelatency-first-" + std::to_string(++shot));

    const double upMs = ring.ms();
    ratios["x_up_first_startup"].push_back(ring.ratio("x_up_first_startup", firstOf(first)));
    ratios["x_up_move_startup"].push_back(ring.ratio("x_up_move_startup", slowestMoveOf(first)));
    ratios["x_up_first_second"].push_back(ring.ratio("x_up_first_second", firstOf(later)));
    ratios["x_up_median_second"].push_back(ring.ratio("x_up_median_second", median(later)));
    ratios["x_up_first_open"].push_back(ring.ratio("x_up_first_open", firstOf(afterOpen)));
    ratios["x_up_move_open"].push_back(ring.ratio("x_up_move_open", slowestMoveOf(afterOpen)));
    ZorvaBench::printMoves("first " + std::to_string(side) + "²: ring " + std::to_string(int(upMs)) +
                               " ms; the first stroke after the start-up",
                           first);
    ZorvaBench::printMoves("0.5 s later", later);
    ZorvaBench::printMoves("right after an open", afterOpen);
  }
  ::unsetenv("XDG_CACHE_HOME");
  reportRatios(st, ratios);
  fs::remove_all(root);
}
BENCHMARK(BM_FirstStrokes)->Arg(2048)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_StrokeAfterTabSwitch)->Arg(2048)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}
