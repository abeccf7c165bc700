// The live stroke of the paint canvas: recording one point on the mesh and drawing its new
// segment into the stroke targets (1 and 4 UV tiles of 1024², without symmetry and mirrored
// on X, Y and Z), as a multiple of clearing the same targets in the same iteration.

#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "editors/paint/brushstroketargets.h"
#include "editors/paint/strokerecorder.h"
#include "gpu/gpucontext.h"

#include <cmath>
#include <vector>

using namespace Tempest;

namespace {

// A flat square [-1, 1]² facing +Z per tile, each its own chunk with uv shifted to its tile.
Mesh tiledSquares(Device& dev, int tiles) {
  Mesh mesh;
  mesh.materials.resize(1);
  for(int t = 0; t < tiles; ++t) {
    Mesh::Chunk c;
    for(int k = 0; k < 4; ++k) {
      MeshVertex  v = {};
      const float x = (k == 1 || k == 2) ? 1.f : 0.f, y = k >= 2 ? 1.f : 0.f;
      v.position[0] = x * 2 - 1;
      v.position[1] = y * 2 - 1;
      v.uv[0]       = x + float(t % 2);
      v.uv[1]       = y + float(t / 2);
      v.normal[2]   = 1;
      c.vertices.push_back(v);
    }
    c.indices = {0, 1, 2, 0, 2, 3};
    mesh.chunks.push_back(std::move(c));
  }
  mesh.collectUvTiles(0);
  mesh.groupTrianglesByTile(0);
  mesh.computeChunkBounds();
  mesh.uploadBuffers(dev);
  return mesh;
}

void liveStroke(benchmark::State& st) {
  Device&                   dev = ZorvaBench::device();
  static GpuContext         ctx(dev);
  const int                 tiles = int(st.range(0));
  Mesh                      mesh  = tiledSquares(dev, tiles);
  std::vector<RenderTarget> targets;
  for(int t = 0; t < tiles; ++t)
    targets.emplace_back(dev, TextureFormat::RGBA8, 1024, 1024);
  BrushExec                             exec(ctx);
  const BrushStrokeTargets::ImageLookup white = [](uint32_t) { return Texture2d(); };
  BrushStrokeTargets                    drawn(exec, mesh, 0, targets, white);

  BrushSettings brush;
  if(st.range(1) != 0)
    brush.symmetry.axes = Symmetry::X | Symmetry::Y | Symmetry::Z;
  StrokeRecorder rec;
  rec.press(brush, 0, false);
  MeshPicker::Hit hit;
  hit.hit    = true;
  hit.normal = Vec3{0, 0, 1};
  int step   = 0;

  ZorvaBench::PairedTimer timer(st, "x_clear");
  for(auto _ : st) {
    // A new stroke every 100 points, so that every figure is a point of a stroke in progress.
    if(step % 100 == 0)
      rec.clearPoints();
    hit.position = Vec3{-0.9f + 0.018f * float(step % 100), 0.3f * std::sin(0.1f * float(step)), 0};
    ++step;
    timer.run(
        [&] {
          for(auto& t : targets)
            exec.clear(t, {0, 0, 0, 0});
        },
        [&] { rec.addPoint(hit, false, false, false, false, FrameAxes::fixed(), drawn); });
  }
}

}

BENCHMARK(liveStroke)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"tiles", "xyz"})->Unit(benchmark::kMillisecond);
