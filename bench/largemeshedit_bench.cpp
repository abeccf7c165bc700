// Whether the real program's window keeps answering while a paint mesh of real size is edited
// (needs a display of at least 1280 x 1024: run under xvfb-run -a -s "-screen 0 1280x1024x24").
// The program opens a generated project with the mesh in its editor; once it says it is at rest
// (the document's first composition and the stroke rehearsal after it ended, a frame with no job
// running) an X client resizes the window three times for the reference (each size asked for
// once the one before reached the screen, each frame with no job running; a reference above
// 1.5 s is refused), then, right after each of these, asks for one more size and times it to the
// log's line of the first frame presented at it:
//  - the press and moves of a stroke on the 3D canvas, the button still down (`stroke`),
//  - the release that ends it (`end`),
//  - Ctrl+Z (`undo`) and Ctrl+Y (`redo`),
//  - a close request, which asks whether to save the painted document (`close`).
// It then answers "No" and waits for the program to end. Printed per mesh: the reference's
// median (`ref_ms`), each resize against it (`x_stroke`, `x_end`, `x_undo`, `x_redo`, `x_close`;
// the goal being at most 3, a resize that never showed counting -1; each printed with both times
// beside it), the program's exit code (`exit_code`, 0 wanted) and the load.
#include "bench/generatedmeshes.h"
#include "bench/restreference.h"
#include "gfxbench.h"

#include "paint/paintmesh.h"

// Last: the X headers define names the program's headers use.
#include "bench/fakeinput.h"
#include "bench/realprogram.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

namespace {

enum MeshKind { Knot, Grid };

// A project whose only paint mesh is of that kind, open in a tab at start; its triangle count.
size_t writeMeshProject(const fs::path& dir, MeshKind kind) {
  fs::create_directories(dir / "meshes");
  std::ofstream(dir / "p.rpro") << R"({"files": ["meshes/m.dmat"]})";
  Tempest::Device& device = ZorvaBench::device();
  Paint::PaintMesh doc(
      ZorvaTest::makeMesh(device, {kind == Knot ? ZorvaBench::meshGoalKnot() : ZorvaBench::meshGoalGrid()}));
  doc.save(dir / "meshes/m.dmat", &device);
  return doc.mesh.chunks[0].drawIndices.size() / 3;
}

using Area = ZorvaBench::ShownArea;

class Driver {
  public:
    Driver(ZorvaBench::RealProgram& prog, Display* dpy, Window win) : prog(prog), dpy(dpy), win(win) {}

    // Milliseconds from asking for the next of a few alternating sizes to the log's line of the
    // first frame presented at it; -1 when it did not show within the time-out.
    // prog.frameAtRest() then tells whether that frame came with no job running.
    double resize() {
      static const int sizes[][2] = {{1100, 800}, {1040, 780}, {1120, 840}, {1060, 820}};
      const auto&      s          = sizes[next++ % std::size(sizes)];
      return prog.resizeShownMs(dpy, win, s[0], s[1], std::chrono::minutes(10));
    }

    void origin() { std::tie(ox, oy) = ZorvaBench::windowOrigin(dpy, win); }
    void move(int x, int y) { ZorvaBench::fakeMove(dpy, ox + x, oy + y); }
    void button(bool down) { ZorvaBench::fakeButton(dpy, down); }
    void ctrl(KeySym key) {
      const KeyCode c = XKeysymToKeycode(dpy, XK_Control_L), k = XKeysymToKeycode(dpy, key);
      XTestFakeKeyEvent(dpy, c, True, CurrentTime);
      XTestFakeKeyEvent(dpy, k, True, CurrentTime);
      XTestFakeKeyEvent(dpy, k, False, CurrentTime);
      XTestFakeKeyEvent(dpy, c, False, CurrentTime);
      XSync(dpy, False);
    }
    // What a window manager sends for the window's close button.
    void closeRequest() {
      XEvent ev{};
      ev.xclient.type         = ClientMessage;
      ev.xclient.window       = win;
      ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
      ev.xclient.format       = 32;
      ev.xclient.data.l[0]    = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
      ev.xclient.data.l[1]    = CurrentTime;
      XSendEvent(dpy, win, False, NoEventMask, &ev);
      XSync(dpy, False);
    }

  private:
    ZorvaBench::RealProgram& prog;
    Display*                 dpy;
    Window                   win;
    size_t                   next = 0;
    int                      ox = 0, oy = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_LargeMeshEdit(benchmark::State& st) {
  const auto     kind = MeshKind(st.range(0));
  const fs::path root = fs::temp_directory_path() / ("zorva-largemeshedit-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  st.counters["triangles"] = double(writeMeshProject(root / "mesh", kind));
  // A resize takes some 0.5 s at rest with these meshes at low load; the 2-3 s measured while the
  // rehearsal ran made every ratio read as a gain.
  ZorvaBench::RestReference reference(st, "ref_ms", 1500);
  for(auto _ : st) {
    ZorvaBench::RealProgram prog(root, root / "mesh" / "p.rpro");
    Display*                dpy = XOpenDisplay(nullptr);
    if(dpy == nullptr) {
      st.SkipWithError("no display (run under xvfb-run)");
      break;
    }
    const auto   deadline = std::chrono::minutes(10);
    const bool   ready    = prog.waitLog("full composing: m.dmat - OK", 0, deadline);
    const Window win      = ready ? ZorvaBench::findWindow(dpy, "Zorva Materials") : 0;
    if(win == 0) {
      XCloseDisplay(dpy);
      st.SkipWithError("the program did not open the project (see its log)");
      break;
    }
    Driver drive(prog, dpy, win);
    drive.origin();
    // The reference at rest; taken again while a job ran by one of its frames (three times at
    // most).
    double ref    = -1;
    bool   atRest = false;
    for(int attempt = 0; attempt < 3 && !atRest; ++attempt) {
      if(!prog.waitAtRest(dpy, win, true, deadline))
        break;
      std::vector<double> took;
      atRest = true;
      for(int i = 0; i < 3; ++i) {
        took.push_back(drive.resize());
        atRest = atRest && prog.frameAtRest();
      }
      ref = median(took);
    }
    if(!atRest || !reference.take(ref)) {
      XCloseDisplay(dpy);
      if(!st.error_occurred())
        st.SkipWithError("the program did not come to rest by the reference's frames (see its log)");
      break;
    }
    const auto ratio = [&](const char* name) { st.counters[name] = reference.ratio(name, drive.resize()); };

    // The widget tree follows each frame; the last resize put the canvas where it now is.
    const Area canvas = ZorvaBench::shownArea(prog.home() / "tree.txt", "canvas-3d");
    if(canvas.w < 100 || canvas.h < 100) {
      XCloseDisplay(dpy);
      st.SkipWithError("the 3D canvas is not shown at a usable size (see tree.txt)");
      break;
    }
    // A stroke across the middle of the canvas, where the mesh is framed, at a hand's pace.
    const int cx = canvas.x + canvas.w / 2, cy = canvas.y + canvas.h / 2, reach = canvas.w / 5;
    drive.move(cx - reach, cy);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    drive.button(true);
    for(int i = 1; i <= 12; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      drive.move(cx - reach + 2 * reach * i / 12, cy + (i % 2 == 0 ? 0 : reach / 8));
    }
    ratio("x_stroke");
    drive.button(false);
    ratio("x_end");
    drive.ctrl(XK_z);
    ratio("x_undo");
    drive.ctrl(XK_y);
    ratio("x_redo");
    drive.closeRequest();
    ratio("x_close");

    // "No" to saving the painted document, then the program's end.
    Area no;
    for(const auto end = Clock::now() + deadline; Clock::now() < end;) {
      no = ZorvaBench::shownArea(prog.home() / "tree.txt", "question-no");
      if(no.w > 0)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if(no.w > 0) {
      drive.move(no.x + no.w / 2, no.y + no.h / 2);
      drive.button(true);
      drive.button(false);
    }
    st.counters["exit_code"] = no.w > 0 ? prog.waitExit(deadline) : -1;
    st.counters["load1"]     = ZorvaBench::loadAverage();
    XCloseDisplay(dpy);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_LargeMeshEdit)
    ->ArgName("mesh")
    ->Arg(Knot)
    ->Arg(Grid)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}
