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
#include "bench/gfxbench.h"
#include "bench/layeredsquare.h"
#include "bench/realprogram.h"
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

// A project with one paint mesh (a square) whose set of `side`² has fills and painted layers
// alternating, the top one painted, opened in a tab at start.
void writeProject(const fs::path& dir, uint32_t side) {
  fs::create_directories(dir / "meshes");
  std::ofstream(dir / "p.rpro") << R"({"files": ["meshes/m.dmat"]})";
  Tempest::Device& device = ZorvaBench::device();
  // Dark fills, so that the brush's colour shows on them.
  const Paint::PaintMesh doc = ZorvaBench::layeredSquare(device, side, Layers, 0, [](size_t i) {
    return Vec4{0.05f * float(i) / float(Layers), 0.1f, 0.15f, 1};
  });
  doc.save(dir / "meshes/m.dmat", &device);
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
      const auto before = grab(x - w / 2, y - h / 2, w, h);
      const auto start  = Clock::now();
      move(x, y);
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

void BM_StrokeLatency(benchmark::State& st) {
  const uint32_t side = uint32_t(st.range(0));
  const fs::path root = fs::temp_directory_path() / ("zorva-strokelatency-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeProject(root / "p", side);

  for(auto _ : st) {
    ZorvaBench::RealProgram prog(root, root / "p" / "p.rpro");
    Screen                  screen;
    const auto              deadline = Clock::now() + std::chrono::minutes(5);
    Window                  win      = 0;
    while(Clock::now() < deadline && (prog.logText().find("full composing: m.dmat - OK") == std::string::npos ||
                                      (win = screen.find("Zorva Materials")) == 0))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

    // The button up: the ring jumps between two rows; the box holds the ring at either place.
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
    st.counters["up_ms"]      = upMs;
    st.counters["stroke_ms"]  = strokeMs;
    st.counters["x_up"]       = upMs > 0 ? strokeMs / upMs : -1;
    st.counters["worst_ms"]   = worstMs;
    st.counters["x_up_worst"] = upMs > 0 ? worstMs / upMs : -1;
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

}
