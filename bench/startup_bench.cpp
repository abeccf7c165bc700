// Start-up and idle memory of the real program (needs a display: run under xvfb-run -a), each
// against the minimal program of bench/reference (same Vulkan device, one window, one cleared
// frame) started in the same iteration: from exec to the first visible pixel of the program's
// window (a pixel that is not black on the screen) for the welcome page with a fresh per-user
// folder (`x_minimal_cold`: no pipeline cache yet) and again with the folder that run left
// (`x_minimal_warm`), and the resident memory two seconds after that pixel (`rss_x_minimal`).
// The times in milliseconds and the resident sizes in MB are printed beside, and so is the time
// to the line "first frame presented" each program prints (`printed_ms`, `minimal_printed_ms`),
// which the window system may show later than that.
#include "pairedtimer.h"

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
    double residentMB = 0;
};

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

// Starts `exe` with the per-user folder `home`, polls the screen for its first visible pixel
// (while noting when it says it presented), waits for two seconds of idling, and ends it with
// SIGTERM.
Run runOnce(Display* dpy, const std::string& exe, const fs::path& home) {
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
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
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
  // The line may come after the pixel: it is printed once the present call returns.
  const double idleFrom = since();
  while(since() - idleFrom < 2000) {
    readOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.residentMB = residentMB(pid);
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

}
