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
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    RealProgram(const RealProgram&)            = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    pid_t processId() const { return pid; }
    // Its home folder, where it writes its widget tree ("tree.txt") after each frame.
    const std::filesystem::path& home() const { return home_; }
    std::string                  logText() const { return readFile(log); }
    // Milliseconds from asking the window for that size to the log's line of the first frame
    // presented at it; -1 when none was within the time-out.
    double resizeShownMs(Display* dpy, Window win, int w, int h, std::chrono::milliseconds timeout) const {
      const size_t seen  = logText().size();
      const auto   start = std::chrono::steady_clock::now();
      XResizeWindow(dpy, win, unsigned(w), unsigned(h));
      XSync(dpy, False);
      if(!waitLog("frame presented at " + std::to_string(w) + "x" + std::to_string(h), seen, timeout))
        return -1;
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
