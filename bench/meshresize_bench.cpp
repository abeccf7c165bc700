// How soon a resize of the real program's window reaches the screen with a paint mesh of real
// size open, against the same resize with no document open, in the same iteration (needs a
// display larger than 1200 x 900: run under xvfb-run -a -s "-screen 0 1280x1024x24"). The
// program opens a generated project, once with no tab open and once with the paint mesh open in
// its editor (the 3D canvas showing it, nothing displacing it); an X client resizes the window
// three times, each after the one before reached the screen, and reads the program's log for the
// line of the first frame presented at each size. Both are measured once the program says it
// is at rest (with the mesh open, its stroke rehearsal ended; a frame with no job running), and
// each of their frames must come with no job running (a set that met one is measured again); a
// reference above 1.5 s is refused. Printed per mesh: the median of each (`none_ms`, `mesh_ms`),
// their ratio (`x_none`) with both times beside it, and the load; with the mesh, the same resizes
// asked at the open composition's delivery, while the rehearsal would run (`mesh_delivery_ms`),
// against those at rest (`x_rested`, goal 1.5). The goals of `x_none`: the standard library's
// sphere (960 triangles) within 1.5x, the 131,072-triangle torus knot within 3x, the
// 1,002,528-triangle grid within 20x.
#include "bench/generatedmeshes.h"
#include "bench/restreference.h"
#include "gfxbench.h"

#include "paint/paintmesh.h"
#include "stdlib/previewmeshes.h"

// Last: the X headers define names the program's headers use.
#include "bench/realprogram.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

namespace {

enum MeshKind { Sphere, Knot, Grid };

// A resize with no document open takes some 0.04 s at rest, 0.2 s on a machine loaded four times
// over; above this the machine was not at rest.
constexpr double ReferenceCeilingMs = 1500;

Mesh makeMesh(MeshKind kind) {
  Tempest::Device& device = ZorvaBench::device();
  switch(kind) {
  case Sphere: {
    Mesh m = StdLib::sphereMesh();
    m.uploadBuffers(device);
    return m;
  }
  case Knot:
    return ZorvaTest::makeMesh(device, {ZorvaBench::meshGoalKnot()});
  case Grid:
    return ZorvaTest::makeMesh(device, {ZorvaBench::meshGoalGrid()});
  }
  return {};
}

// A project with no document open at start.
void writeEmptyProject(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "p.rpro") << R"({"files": []})";
}

// A project whose only paint mesh is of that kind, open in a tab at start; its triangle count.
size_t writeMeshProject(const fs::path& dir, MeshKind kind) {
  fs::create_directories(dir / "meshes");
  std::ofstream(dir / "p.rpro") << R"({"files": ["meshes/m.dmat"]})";
  Paint::PaintMesh doc(makeMesh(kind));
  doc.save(dir / "meshes/m.dmat", &ZorvaBench::device());
  return doc.mesh.chunks[0].drawIndices.size() / 3;
}

// The median time from asking for a new size to the log's line of the first frame at it, over
// three sizes; -1 when one did not show within the time-out. `atRest` tells whether every one
// of their frames came with no job running.
double resizeMs(ZorvaBench::RealProgram& prog, Display* dpy, Window win, bool& atRest) {
  const int           sizes[][2] = {{1100, 800}, {1040, 780}, {1120, 840}};
  std::vector<double> took;
  atRest = true;
  for(const auto& s : sizes) {
    const double ms = prog.resizeShownMs(dpy, win, s[0], s[1], std::chrono::minutes(10));
    if(ms < 0)
      return -1;
    atRest = atRest && prog.frameAtRest();
    took.push_back(ms);
  }
  std::sort(took.begin(), took.end());
  return took[1];
}

// The resizes asked at the document's first composition (with a document), and the same once
// the program is at rest; -1 where not measured.
struct Resizes {
    double atDelivery = -1;
    double atRest     = -1;
};

// Starts the program on the project, waits for its window (with a document, measures the
// resizes at its first composition), waits for the program to say it is at rest (after the
// stroke rehearsal) and measures the resizes, again while a job ran by one of their frames
// (three times at most).
Resizes measure(const fs::path& root, const fs::path& project, bool document, benchmark::State& st) {
  ZorvaBench::RealProgram prog(root, project);
  Display*                dpy = XOpenDisplay(nullptr);
  if(dpy == nullptr) {
    st.SkipWithError("no display (run under xvfb-run)");
    return {};
  }
  const auto deadline = std::chrono::minutes(10);
  const bool ready    = prog.waitLog("first frame presented", 0, deadline) &&
                     (!document || prog.waitLog("full composing: m.dmat - OK", 0, deadline));
  const Window win = ready ? ZorvaBench::findWindow(dpy, "Zorva Materials") : 0;
  Resizes      r;
  bool         atRest = false;
  if(win == 0) {
    st.SkipWithError("the program did not open the project (see its log)");
  } else {
    // Asked while the rehearsal would run; the resizes stop it, and it goes on after a quiet moment.
    if(document)
      r.atDelivery = resizeMs(prog, dpy, win, atRest);
    atRest    = false;
    double ms = -1;
    for(int attempt = 0; attempt < 3 && !atRest && !st.error_occurred(); ++attempt) {
      if(!prog.waitAtRest(dpy, win, document, deadline))
        st.SkipWithError("the program did not come to rest (see its log)");
      else
        ms = resizeMs(prog, dpy, win, atRest);
    }
    if(!atRest && !st.error_occurred())
      st.SkipWithError("a job ran by the resizes' frames in each of three attempts (see the log)");
    if(atRest)
      r.atRest = ms;
  }
  XCloseDisplay(dpy);
  return r;
}

void BM_MeshResize(benchmark::State& st) {
  const auto     kind = MeshKind(st.range(0));
  const fs::path root = fs::temp_directory_path() / ("zorva-meshresize-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeEmptyProject(root / "none");
  st.counters["triangles"] = double(writeMeshProject(root / "mesh", kind));
  ZorvaBench::RestReference reference(st, "none_ms", ReferenceCeilingMs);
  for(auto _ : st) {
    const double none = measure(root, root / "none" / "p.rpro", false, st).atRest;
    if(st.error_occurred() || !reference.take(none))
      break;
    const Resizes mesh = measure(root, root / "mesh" / "p.rpro", true, st);
    if(st.error_occurred())
      break;
    st.counters["mesh_ms"]          = mesh.atRest;
    st.counters["mesh_delivery_ms"] = mesh.atDelivery;
    st.counters["x_none"]           = reference.ratio("x_none", mesh.atRest);
    // The goal of the resize asked while the rehearsal would run: 1.5.
    st.counters["x_rested"] = mesh.atRest > 0 && mesh.atDelivery > 0 ? mesh.atDelivery / mesh.atRest : -1;
    st.counters["load1"]    = ZorvaBench::loadAverage();
  }
  fs::remove_all(root);
}
BENCHMARK(BM_MeshResize)
    ->ArgName("mesh")
    ->Arg(Sphere)
    ->Arg(Knot)
    ->Arg(Grid)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}
