// The traced mesh-map bakes on a generated mesh of about 10k triangles, each as a multiple of
// the rasterised position bake of the same target.

#include "bench/programheap.h"
#include "gfxbench.h"

#include "gpu/gpucontext.h"
#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "gpu/rendertargetpool.h"
#include "paint/mesh.h"

#include <cmath>

namespace {

// A bumpy 71 x 71 grid (10082 triangles) mapped onto tile (0, 0).
Mesh& bumpyGrid() {
  // Built once, on the first call, and shared by both benchmarks at every size, so the generation,
  // uploads and acceleration structure stay out of the timings.
  static Mesh mesh = [] {
    Mesh m;
    m.name = "grid";
    m.materials.resize(1);
    auto&     ch = m.chunks.emplace_back();
    const int n  = 71;
    for(int y = 0; y <= n; ++y)
      for(int x = 0; x <= n; ++x) {
        // Dividing by n puts both ends of the grid at exactly 0 and 1. The same pair serves as
        // position and UV, so the mesh fills its tile.
        const float u = float(x) / n, v = float(y) / n;
        MeshVertex  p{};
        p.position[0] = u;
        p.position[1] = v;
        p.position[2] = 0.05f * std::sin(u * 25.f) * std::cos(v * 19.f);
        p.uv[0]       = u;
        p.uv[1]       = v;
        p.normal[2]   = 1;
        ch.vertices.push_back(p);
      }
    for(int y = 0; y < n; ++y)
      for(int x = 0; x < n; ++x) {
        // A row holds n + 1 = 72 vertices. The first cell has a = 0, b = 1, c = 73 and d = 72,
        // giving triangles 0 1 73 and 0 73 72, which share a diagonal and wind the same way.
        const uint32_t a = uint32_t(y * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1) + 1, d = a + uint32_t(n + 1);
        for(uint32_t i : {a, b, c, a, c, d})
          ch.indices.push_back(i);
      }
    ch.drawIndices = ch.indices;
    m.collectUvTiles(0);
    m.groupTrianglesByTile(0);
    m.collectVertexColors();
    m.computeChunkBounds();
    m.uploadBuffers(ZorvaBench::device());
    m.buildAccelerationStructure(ZorvaBench::device());
    return m;
  }();
  return mesh;
}

// Member order matters: exec is constructed from ctx, so ctx must come first, and it is destroyed
// after exec.
struct Fixture {
    RenderTargetPool pool;
    GpuContext       ctx{ZorvaBench::device()};
    GpuExec          exec{ctx};
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Each iteration bakes the position map of the target, then the traced map.
void tracedVsPosition(benchmark::State& st, bool ambient) {
  Fixture&                f    = fixture();
  const MeshDrawList      list = bumpyGrid().drawList();
  const uint32_t          size = uint32_t(st.range(0));
  // Both targets are created before the loop, so their allocation is not timed.
  RenderTarget            pos(f.ctx.device, Tempest::TextureFormat::RGBA16, size, size);
  RenderTarget            out(f.ctx.device, Tempest::TextureFormat::R16, size, size);
  // The first callable given to the timer is the reference, the second the bake measured against
  // it.
  ZorvaBench::PairedTimer timer(st, "x_bakePosition");
  for(auto _ : st)
    timer.run([&] { f.exec.bakePosition(pos, list, 0, 0); },
              [&] {
                if(ambient)
                  f.exec.bakeAmbient(out, list, 0, 0, {});
                else
                  f.exec.bakeThickness(out, list, 0, 0);
              });
}

void ambientVsPosition(benchmark::State& st) { tracedVsPosition(st, true); }
void thicknessVsPosition(benchmark::State& st) { tracedVsPosition(st, false); }

}

// The argument is the side of the square target in pixels.
BENCHMARK(ambientVsPosition)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(thicknessVsPosition)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);
