// Start-up and idle memory of the real program (needs a display: run under xvfb-run -a), each
// against the minimal program of bench/reference (same Vulkan device, one window, one cleared
// frame) started in the same iteration: from exec to the first visible pixel of the program's
// window (a pixel that is not black on the screen) for the welcome page with a fresh per-user
// folder (`x_minimal_cold`: no pipeline cache yet) and again with the folder that run left
// (`x_minimal_warm`), and the resident memory two seconds after that pixel (`rss_x_minimal`).
// The times in milliseconds and the resident sizes in MB are printed beside, and so is the time
// to the line "first frame presented" each program prints (`printed_ms`, `minimal_printed_ms`),
// which the window system may show later than that.
//
// BM_FirstFrameWithADocument: the time to "first frame presented" with a document open at start
// (`document_ms`: a generated project's paint mesh, a square whose 2048² set has ten layers)
// against the same on the start page (`start_page_ms`), started alternately in each iteration,
// each kind with the per-user folder a run of its kind left (as for a user reopening yesterday's
// project): their ratio `x_start_page` (goal 1.5x), the time until the document's first
// composition ended (`composed_ms`), how far the reference swung between iterations
// (`reference_swing`, flagged above 2x) and the load; each iteration's times on stderr. The
// screen at the document's first visible pixel and the program's log stay in the working folder
// ("firstframe-<n>.png", ".log").
#include "bench/gfxbench.h"
#include "bench/layeredsquare.h"
#include "pairedtimer.h"
#include "platform/image/pixmap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    double ms         = -1; // exec to the first visible pixel of the program's window
    double printedMs  = -1; // exec to "first frame presented" on the program's output
    double composedMs = -1; // exec to the end of the open document's first composition
    double residentMB = 0;
};

// What a run does beside the start-up: the project it opens, and where it keeps the screen at its
// first visible pixel and its log (nothing when empty).
struct Extra {
    fs::path    project;
    std::string keep;
};

// The screen as it is, into a PNG.
void screenshot(Display* dpy, const fs::path& file) {
  XWindowAttributes a;
  if(XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a) == 0)
    return;
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if(img == nullptr)
    return;
  Tempest::Pixmap pm(uint32_t(a.width), uint32_t(a.height), Tempest::Pixmap::Format::RGB);
  auto*           out = static_cast<uint8_t*>(pm.data());
  for(int y = 0; y < a.height; ++y)
    for(int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      uint8_t*            o = out + (size_t(y) * size_t(a.width) + size_t(x)) * 3;
      o[0]                  = uint8_t((p >> 16) & 0xff);
      o[1]                  = uint8_t((p >> 8) & 0xff);
      o[2]                  = uint8_t(p & 0xff);
    }
  XDestroyImage(img);
  pm.save(file.string());
}

std::string readFile(const fs::path& p) {
  std::ifstream     in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

double residentMB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for(std::string line; std::getline(in, line);)
    if(line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// A window of the process may vanish between two requests: errors are noted, not fatal.
bool xFailed = false;
int  noteXError(Display*, XErrorEvent*) {
   xFailed = true;
   return 0;
}

// Whether a top-level window of process `pid` shows a pixel that is not black, on a few rows
// across it (reading the whole window at every poll would load the display server).
bool showsPixel(Display* dpy, pid_t pid) {
  const Atom wmPid = XInternAtom(dpy, "_NET_WM_PID", True);
  if(wmPid == None)
    return false;
  Window       root = 0, parent = 0;
  Window*      children = nullptr;
  unsigned int count    = 0;
  if(XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) == 0)
    return false;
  bool seen = false;
  for(unsigned int i = 0; i < count && !seen; ++i) {
    Atom           type   = None;
    int            format = 0;
    unsigned long  items = 0, after = 0;
    unsigned char* data = nullptr;
    xFailed             = false;
    if(XGetWindowProperty(dpy, children[i], wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
           Success ||
       data == nullptr)
      continue;
    const bool ours = items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
    XWindowAttributes a;
    if(!ours || XGetWindowAttributes(dpy, children[i], &a) == 0 || a.map_state != IsViewable || a.width <= 0)
      continue;
    for(const int y : {a.height / 4, a.height / 2, 3 * a.height / 4}) {
      XImage* row = XGetImage(dpy, children[i], 0, y, unsigned(a.width), 1, AllPlanes, ZPixmap);
      if(row == nullptr)
        continue;
      for(int x = 0; x < a.width && !seen; ++x)
        seen = (XGetPixel(row, x, 0) & 0xFFFFFF) != 0;
      XDestroyImage(row);
      if(seen)
        break;
    }
  }
  if(children != nullptr)
    XFree(children);
  return seen && !xFailed;
}

// Starts `exe` with the per-user folder `home` (on extra's project), polls the screen for its
// first visible pixel (while noting when it says it presented), waits for two seconds of idling
// (and for the project's document to be composed), and ends it with SIGTERM.
Run runOnce(Display* dpy, const std::string& exe, const fs::path& home, const Extra& extra = {}) {
  int out[2];
  if(::pipe(out) != 0)
    return {};
  const auto  started = std::chrono::steady_clock::now();
  const pid_t pid     = ::fork();
  if(pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("ZORVA_REPORT_FIRST_FRAME", "1", 1);
    // A closed port: the start-up notice fails at once instead of waiting on the network.
    ::setenv("ZORVA_SERVICE_URL", "http://127.0.0.1:9", 1);
    if(extra.project.empty())
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    else
      ::execl(exe.c_str(), exe.c_str(), extra.project.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
  auto since = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  };

  Run         r;
  std::string seen;
  char        buf[256];
  auto        readOutput = [&] {
    for(ssize_t n; (n = ::read(out[0], buf, sizeof(buf))) > 0;)
      seen.append(buf, size_t(n));
    if(r.printedMs < 0 && seen.find("first frame presented") != std::string::npos)
      r.printedMs = since();
  };
  while(r.ms < 0 && since() < 120000) {
    readOutput();
    if(showsPixel(dpy, pid))
      r.ms = since();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if(r.ms > 0 && !extra.keep.empty())
    screenshot(dpy, extra.keep + ".png");
  // The line may come after the pixel: it is printed once the present call returns.
  const double idleFrom = since();
  while(since() - idleFrom < 2000) {
    readOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.residentMB       = residentMB(pid);
  const fs::path log = home / "ZorvaMaterials" / "log.txt";
  while(!extra.project.empty() && r.composedMs < 0 && since() < 600000) {
    if(readFile(log).find("full composing: m.dmat - OK") != std::string::npos)
      r.composedMs = since();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if(!extra.keep.empty())
    std::ofstream(extra.keep + ".log") << readFile(log);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  return r;
}

void BM_StartUp(benchmark::State& st) {
  const std::string app     = std::string(ZORVA_BIN_DIR) + "/zorva-materials";
  const std::string minimal = std::string(ZORVA_BIN_DIR) + "/minimalwindow";
  const fs::path    base    = fs::temp_directory_path() / ("zorva-startup-bench-" + std::to_string(::getpid()));

  Display* dpy = XOpenDisplay(nullptr);
  if(dpy == nullptr) {
    st.SkipWithError("no display (run under xvfb-run -a)");
    return;
  }
  XSetErrorHandler(noteXError);

  std::vector<double> cold, warm, memory, appCold, appWarm, refMs, appMB, refMB, printed, refPrinted;
  int                 round = 0;
  for(auto _ : st) {
    const fs::path home = base / std::to_string(round++);
    fs::create_directories(home);
    const Run ref1 = runOnce(dpy, minimal, home / "minimal");
    const Run c    = runOnce(dpy, app, home);
    const Run ref2 = runOnce(dpy, minimal, home / "minimal");
    const Run w    = runOnce(dpy, app, home);
    if(ref1.ms <= 0 || ref2.ms <= 0 || c.ms <= 0 || w.ms <= 0) {
      st.SkipWithError("a program showed no pixel on the screen");
      break;
    }
    printed.push_back(w.printedMs);
    refPrinted.push_back(ref2.printedMs);
    cold.push_back(c.ms / ref1.ms);
    warm.push_back(w.ms / ref2.ms);
    memory.push_back(w.residentMB / ref2.residentMB);
    appCold.push_back(c.ms);
    appWarm.push_back(w.ms);
    refMs.push_back((ref1.ms + ref2.ms) / 2);
    appMB.push_back(w.residentMB);
    refMB.push_back(ref2.residentMB);
  }
  XCloseDisplay(dpy);
  fs::remove_all(base);
  st.counters["printed_ms"]         = ZorvaBench::median(printed);
  st.counters["minimal_printed_ms"] = ZorvaBench::median(refPrinted);
  st.counters["x_minimal_cold"]     = ZorvaBench::median(cold);
  st.counters["x_minimal_warm"]     = ZorvaBench::median(warm);
  st.counters["rss_x_minimal"]      = ZorvaBench::median(memory);
  st.counters["cold_ms"]            = ZorvaBench::median(appCold);
  st.counters["warm_ms"]            = ZorvaBench::median(appWarm);
  st.counters["minimal_ms"]         = ZorvaBench::median(refMs);
  st.counters["rss_MB"]             = ZorvaBench::median(appMB);
  st.counters["minimal_rss_MB"]     = ZorvaBench::median(refMB);
  st.counters["load1"]              = ZorvaBench::loadAverage();
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_FirstFrameWithADocument(benchmark::State& st) {
  const std::string app  = std::string(ZORVA_BIN_DIR) + "/zorva-materials";
  const fs::path    base = fs::temp_directory_path() / ("zorva-firstframe-bench-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "p" / "meshes");
  std::ofstream(base / "p" / "p.rpro") << R"({"files": ["meshes/m.dmat"]})";
  ZorvaBench::layeredSquare(ZorvaBench::device(), 2048, 10, 0, [](size_t i) {
    return Vec4{0.1f + 0.005f * float(i), 0.2f, 0.3f, 1};
  }).save(base / "p" / "meshes" / "m.dmat", &ZorvaBench::device());

  Display* dpy = XOpenDisplay(nullptr);
  if(dpy == nullptr) {
    st.SkipWithError("no display (run under xvfb-run -a)");
    return;
  }
  XSetErrorHandler(noteXError);
  // A first run of each kind leaves its pipeline cache, which the measured runs start with.
  const fs::path startHome = base / "start-page", documentHome = base / "document";
  runOnce(dpy, app, startHome);
  runOnce(dpy, app, documentHome, {base / "p" / "p.rpro", {}});

  std::vector<double> ratios, documentMs, startMs, composedMs;
  for(auto _ : st) {
    const size_t round = ratios.size() + 1;
    const Extra  extra{base / "p" / "p.rpro", "firstframe-" + std::to_string(round)};
    Run          start, document;
    // Alternately first: what the machine does meanwhile weighs on both alike.
    if(round % 2 == 1) {
      start    = runOnce(dpy, app, startHome);
      document = runOnce(dpy, app, documentHome, extra);
    } else {
      document = runOnce(dpy, app, documentHome, extra);
      start    = runOnce(dpy, app, startHome);
    }
    if(start.printedMs <= 0 || document.printedMs <= 0) {
      st.SkipWithError("a program presented no frame (see firstframe-<n>.log)");
      break;
    }
    std::fprintf(stderr,
                 "iteration %zu: first frame %.0f ms with the document, %.0f ms on the start page (%.2fx), "
                 "composed after %.0f ms, load %.1f\n",
                 round, document.printedMs, start.printedMs, document.printedMs / start.printedMs, document.composedMs,
                 ZorvaBench::loadAverage());
    ratios.push_back(document.printedMs / start.printedMs);
    documentMs.push_back(document.printedMs);
    startMs.push_back(start.printedMs);
    composedMs.push_back(document.composedMs);
  }
  XCloseDisplay(dpy);
  fs::remove_all(base);
  if(startMs.empty())
    return;
  const auto [lo, hi] = std::minmax_element(startMs.begin(), startMs.end());
  if(*hi > 2 * *lo)
    std::fprintf(stderr, "the start page's first frame swung by more than 2x between iterations\n");
  st.counters["x_start_page"]    = ZorvaBench::median(ratios);
  st.counters["document_ms"]     = ZorvaBench::median(documentMs);
  st.counters["start_page_ms"]   = ZorvaBench::median(startMs);
  st.counters["composed_ms"]     = ZorvaBench::median(composedMs);
  st.counters["reference_swing"] = *hi / *lo;
  st.counters["load1"]           = ZorvaBench::loadAverage();
}
BENCHMARK(BM_FirstFrameWithADocument)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(4);

}
