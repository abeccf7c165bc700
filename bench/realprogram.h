#pragma once

// The real program started by a benchmark on a project, with a fresh home folder of its own,
// its log read as it grows, and its top-level window found on the display.

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ZorvaBench {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream     in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shown rectangle of the widget named `name` in the widget tree the program writes after
// each frame (name, rectangle, shown rectangle and text, tab-separated); width 0 when it is not
// there.
struct ShownArea {
    int x = 0, y = 0, w = 0, h = 0;
};
inline ShownArea shownArea(const std::filesystem::path& tree, const std::string& name) {
  std::istringstream in(readFile(tree));
  for(std::string line; std::getline(in, line);) {
    if(line.rfind(name + "\t", 0) != 0)
      continue;
    std::istringstream fields(line.substr(name.size() + 1));
    ShownArea          a;
    fields >> a.x >> a.y >> a.w >> a.h >> a.x >> a.y >> a.w >> a.h;
    if(fields && a.w > 0 && a.h > 0)
      return a;
  }
  return {};
}

// Where the program's log says its background work stands. A job's start and end are lines of
// their own; one that must try again ("- TryAgain", "- wait for ...") stays queued. The stroke
// rehearsal, the work nobody asked for that follows an opened paint mesh's first composition,
// ends with "a stroke's steps rehearsed".
struct WorkState {
    bool rehearsed = false; // the rehearsal's end was logged
    bool busy      = false; // a job was queued or running
    int  started   = 0;     // job starts logged so far
};
// The state by the first line after byte `from` that is `line` (the message, without the log's
// level and time), or by the log's end when `line` is empty; nothing when no such line is there.
inline std::optional<WorkState> workStateAt(const std::string& log, const std::string& line = {}, size_t from = 0) {
  WorkState          state;
  bool               compose = false, node = false, bake = false, rehearse = false;
  std::istringstream in(log);
  size_t             at = 0;
  for(std::string text; std::getline(in, text); at += text.size() + 1) {
    // "[D] 12:34:56 message", the hour padded to two places with a space.
    const size_t      level  = text.find(']');
    const size_t      time   = level == std::string::npos ? level : text.find_first_not_of(' ', level + 1);
    const size_t      begin  = time == std::string::npos ? time : text.find(' ', time);
    const std::string msg    = begin == std::string::npos ? text : text.substr(begin + 1);
    const auto        starts = [&](const char* prefix) { return msg.rfind(prefix, 0) == 0; };
    const auto        ends   = [&](const char* suffix) {
      const std::string s(suffix);
      return msg.size() >= s.size() && msg.compare(msg.size() - s.size(), s.size(), s) == 0;
    };
    if(starts("full composing: ") || starts("incremental composing: ") || starts("preparing a stroke: ")) {
      compose = !(ends(" - OK") || ends(" - Error"));
      state.started += msg.find(" - ") == std::string::npos ? 1 : 0;
    } else if(starts("node composing")) {
      node = !(msg == "node composing - OK" || msg == "node composing - Discard");
      state.started += starts("node composing: ") ? 1 : 0;
    } else if(starts("baking: ") || starts("baking - ")) {
      bake = !(starts("baking - OK") || starts("baking - Discard"));
      state.started += starts("baking: ") ? 1 : 0;
    } else if(starts("rehearsing a stroke's steps")) {
      rehearse = true;
      ++state.started;
    } else if(starts("a stroke's steps rehearsed")) {
      rehearse        = false;
      state.rehearsed = true;
    }
    state.busy = compose || node || bake || rehearse;
    if(!line.empty() && at >= from && msg == line)
      return state;
  }
  if(!line.empty())
    return std::nullopt;
  return state;
}

// Started on construction, ended (SIGTERM, then waited for) on destruction. Its home folder is
// `root`/home-<n>, a new one for each program started in this process.
class RealProgram {
  public:
    RealProgram(const std::filesystem::path& root, const std::filesystem::path& project) {
      static int started = 0;
      home_              = root / ("home-" + std::to_string(++started));
      const auto& home   = home_;
      std::filesystem::remove_all(home);
      std::filesystem::create_directories(home);
      log = home / "ZorvaMaterials" / "log.txt";
      pid = ::fork();
      if(pid == 0) {
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("HOME", root.c_str(), 1);
        // A closed port: the start-up notice fails at once instead of waiting on the network.
        ::setenv("ZORVA_SERVICE_URL", "http://127.0.0.1:9", 1);
        ::setenv("ZORVA_WIDGET_TREE", (home / "tree.txt").c_str(), 1);
        const std::string exe = std::string(ZORVA_BIN_DIR) + "/zorva-materials";
        ::execl(exe.c_str(), exe.c_str(), project.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
    }
    ~RealProgram() {
      if(pid <= 0)
        return;
      ::kill(pid, SIGTERM);
      // A program that does not end (a worker inside the graphics driver) is killed after its
      // own watchdog's bound, so that the benchmark ends too.
      if(waitExit(std::chrono::seconds(60)) == -1 && pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
      }
    }
    RealProgram(const RealProgram&)            = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    pid_t processId() const { return pid; }
    // Its home folder, where it writes its widget tree ("tree.txt") after each frame.
    const std::filesystem::path& home() const { return home_; }
    std::string                  logText() const { return readFile(log); }
    // Milliseconds from asking the window for that size to the log's line of the first frame
    // presented at it; -1 when none was within the time-out.
    // Whether that frame came at rest (frameAtRest) is noted too.
    double resizeShownMs(Display* dpy, Window win, int w, int h, std::chrono::milliseconds timeout) {
      const size_t      seen  = logText().size();
      const auto        start = std::chrono::steady_clock::now();
      const std::string frame = "frame presented at " + std::to_string(w) + "x" + std::to_string(h);
      XResizeWindow(dpy, win, unsigned(w), unsigned(h));
      XSync(dpy, False);
      lastFrameAtRest = false;
      if(!waitLog(frame, seen, timeout))
        return -1;
      const double ms    = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      const auto   state = workStateAt(logText(), frame, seen);
      lastFrameAtRest    = state && !state->busy && (state->rehearsed || !expectRehearsal);
      return ms;
    }
    // Whether the last frame resizeShownMs waited for came with no job running (and after the
    // stroke rehearsal's end, once waitAtRest was told a paint mesh is open).
    bool frameAtRest() const { return lastFrameAtRest; }
    // Until the program says it is at rest: with a paint mesh open (`document`), the stroke
    // rehearsal's end logged; then a frame with no job running, which resizes between two sizes
    // bring. A reference taken before measures the rehearsal or a composition instead. False
    // after the time-out.
    bool waitAtRest(Display* dpy, Window win, bool document, std::chrono::milliseconds timeout) {
      const auto end  = std::chrono::steady_clock::now() + timeout;
      expectRehearsal = document;
      if(document && !waitLog("a stroke's steps rehearsed", 0, timeout))
        return false;
      for(int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if(resizeShownMs(dpy, win, i % 2 == 0 ? 1080 : 1060, 800, left) >= 0 && frameAtRest())
          return true;
      }
      return false;
    }
    // Its exit code once it ended by itself; -1 when it did not within the time-out (it is then
    // ended on destruction) or ended by a signal.
    int waitExit(std::chrono::milliseconds timeout) {
      const auto end = std::chrono::steady_clock::now() + timeout;
      for(;;) {
        int status = 0;
        if(::waitpid(pid, &status, WNOHANG) == pid) {
          pid = -1;
          return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if(std::chrono::steady_clock::now() > end)
          return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // Until the log holds `text` after its first `from` bytes; false after the time-out.
    bool waitLog(const std::string& text, size_t from, std::chrono::milliseconds timeout) const {
      const auto end = std::chrono::steady_clock::now() + timeout;
      for(;;) {
        const std::string now = logText();
        if(now.size() > from && now.find(text, from) != std::string::npos)
          return true;
        if(std::chrono::steady_clock::now() > end)
          return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }

  private:
    pid_t                 pid = -1;
    std::filesystem::path home_;
    std::filesystem::path log;
    bool                  expectRehearsal = false;
    bool                  lastFrameAtRest = false;
};

// The top-level window below `w` (the root when 0) with that title, or 0.
inline Window findWindow(Display* dpy, const char* title, Window w = 0) {
  if(w == 0)
    w = DefaultRootWindow(dpy);
  char* name = nullptr;
  if(XFetchName(dpy, w, &name) != 0 && name != nullptr) {
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    if(same)
      return w;
  }
  Window       root = 0, parent = 0;
  Window*      kids = nullptr;
  unsigned int n    = 0;
  if(XQueryTree(dpy, w, &root, &parent, &kids, &n) == 0)
    return 0;
  Window found = 0;
  for(unsigned int i = 0; i < n && found == 0; ++i)
    found = findWindow(dpy, title, kids[i]);
  if(kids != nullptr)
    XFree(kids);
  return found;
}

}
