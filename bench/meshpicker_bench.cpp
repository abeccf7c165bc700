// Picking on the processor: rebuilding the projected grid after a camera change, one pick, and
// the UV query of the fill tool, on generated meshes of 12k, 200k and 1M triangles in 1 and 4
// chunks. Each is reported as a multiple of a brute-force pick that projects and tests every
// triangle, timed in the same iteration.

#include "bench/pairedtimer.h"
#include "editors/paint/meshpicker.h"
#include "paint/mesh.h"

#include <cmath>
#include <memory>
#include <random>

namespace {

// A wavy grid over [-1, 1]² of about `triangles` triangles, split into `chunks` bands.
Mesh gridMesh(size_t triangles, size_t chunks) {
  // Each cell gives two triangles, so side is the root of half the count, rounded up: 12,000 gives
  // 78 cells a side and 12,168 triangles.
  const auto side = size_t(std::ceil(std::sqrt(double(triangles) / 2)));
  Mesh       mesh;
  mesh.materials.resize(1);
  // Rounded up so that the bands cover all rows: 78 rows in 4 chunks give bands of 20, 20, 20 and
  // 18, the last one cut short by the min below.
  const size_t rowsPerChunk = (side + chunks - 1) / chunks;
  for(size_t c = 0; c < chunks; ++c) {
    const size_t r0 = c * rowsPerChunk, r1 = std::min(side, r0 + rowsPerChunk);
    Mesh::Chunk  chunk;
    // The last row is included, so neighbouring bands each hold their own copy of the vertices on
    // their common border.
    for(size_t j = r0; j <= r1; ++j)
      for(size_t i = 0; i <= side; ++i) {
        MeshVertex  v = {};
        const float u = float(i) / float(side), w = float(j) / float(side);
        v.position[0] = u * 2 - 1;
        v.position[1] = w * 2 - 1;
        v.position[2] = 0.1f * std::sin(u * 20) * std::cos(w * 20);
        v.uv[0]       = u;
        v.uv[1]       = w;
        v.normal[2]   = 1;
        chunk.vertices.push_back(v);
      }
    const auto stride = uint32_t(side + 1);
    // Rows count from the start of the band, because indices refer to the chunk's own vertex
    // array.
    for(uint32_t j = 0; j < uint32_t(r1 - r0); ++j)
      for(uint32_t i = 0; i < uint32_t(side); ++i) {
        const uint32_t a = j * stride + i;
        chunk.drawIndices.insert(chunk.drawIndices.end(), {a, a + 1, a + stride + 1, a, a + stride + 1, a + stride});
      }
    mesh.chunks.push_back(std::move(chunk));
  }
  return mesh;
}

Tempest::Matrix4x4 camera() {
  Tempest::Matrix4x4 m = Tempest::Matrix4x4::perspectiveMatrix(45, 1, 0.1f, 100);
  m.translate(0, 0, 3);
  m.rotateOX(30);
  return m;
}

// Every triangle projected and tested: what the grid saves. Returns the nearest depth.
float bruteForcePick(const Mesh& mesh, const Tempest::Matrix4x4& m, std::array<float, 2> q) {
  // Also the result when no triangle is hit.
  float nearest = 2;
  for(const auto& c : mesh.chunks)
    for(size_t t = 0; t + 2 < c.drawIndices.size(); t += 3) {
      std::array<std::array<float, 3>, 3> p;
      bool                                front = true;
      for(int k = 0; k < 3; ++k) {
        const float* v = c.vertices[c.drawIndices[t + size_t(k)]].position;
        const auto   h = m.project(v[0], v[1], v[2], 1);
        // A triangle with a corner at or behind the camera plane is dropped whole, not clipped;
        // its divided coordinates are then never used.
        front          = front && h[3] > 0;
        p[size_t(k)]   = {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
      }
      if(!front)
        continue;
      const float e1x = p[1][0] - p[0][0], e1y = p[1][1] - p[0][1];
      const float e2x = p[2][0] - p[0][0], e2y = p[2][1] - p[0][1];
      const float ex = q[0] - p[0][0], ey = q[1] - p[0][1];
      const float d11 = e1x * e1x + e1y * e1y, d22 = e2x * e2x + e2y * e2y, d12 = e1x * e2x + e1y * e2y;
      const float det = d11 * d22 - d12 * d12;
      if(std::fabs(det) <= 1e-9f)
        continue;
      // Weights of the second and third corner, solved from dot products of the edges. With
      // corners (0, 0), (1, 0), (0, 1) and q = (0.25, 0.5), d11 = d22 = 1 and d12 = 0, so u =
      // 0.25, v = 0.5 and the first corner keeps 0.25.
      const float u = (d22 * (e1x * ex + e1y * ey) - d12 * (e2x * ex + e2y * ey)) / det;
      const float v = (d11 * (e2x * ex + e2y * ey) - d12 * (e1x * ex + e1y * ey)) / det;
      // Points exactly on an edge count as inside.
      if(u < 0 || v < 0 || u + v > 1)
        continue;
      // Depth after the perspective divide is linear across the screen, so the plain weighted sum
      // is exact up to rounding.
      nearest = std::min(nearest, (1 - u - v) * p[0][2] + u * p[1][2] + v * p[2][2]);
    }
  return nearest;
}

enum class Query { Rebuild, Pick, PickAll };

void picker(benchmark::State& st, Query query) {
  const Mesh                            mesh = gridMesh(size_t(st.range(0)), size_t(st.range(1)));
  const auto                            m    = camera();
  MeshPicker                            p;
  // The fixed seed repeats the same sequence of query points in each run of a case.
  std::mt19937                          rng(7);
  std::uniform_real_distribution<float> at(-0.5f, 0.5f);
  p.setMesh(mesh);
  p.setMatrix(m);
  // Built once before the timing, so that the pick cases measure only the query.
  p.rebuild();
  ZorvaBench::PairedTimer timer(st, "x_bruteforce");
  size_t                  hits = 0;
  for(auto _ : st) {
    // Drawn outside both timed callables, and shared by them.
    const std::array<float, 2> q = {at(rng), at(rng)};
    timer.run([&] { benchmark::DoNotOptimize(bruteForcePick(mesh, m, q)); },
              [&] {
                switch(query) {
                case Query::Rebuild:
                  p.setMatrix(m);
                  p.rebuild();
                  break;
                case Query::Pick:
                  hits += p.pick(q).hit;
                  break;
                case Query::PickAll:
                  // The shift moves the point from [-0.5, 0.5) to [0, 1), the UV range the grid
                  // covers.
                  hits += p.pickAll({q[0] + 0.5f, q[1] + 0.5f}).hit;
                  break;
                }
              });
  }
  // Stays 0 for Rebuild, which makes no query.
  st.counters["hits"] = double(hits);
}

// Six cases per query; picker reads the triangle count as range(0) and the chunk count as
// range(1).
void sizes(benchmark::internal::Benchmark* b) {
  for(int64_t triangles : {12'000, 200'000, 1'000'000})
    for(int64_t chunks : {1, 4})
      b->Args({triangles, chunks});
  b->Unit(benchmark::kMillisecond);
}

}

BENCHMARK_CAPTURE(picker, rebuild, Query::Rebuild)->Apply(sizes);
BENCHMARK_CAPTURE(picker, pick, Query::Pick)->Apply(sizes);
BENCHMARK_CAPTURE(picker, pickAll, Query::PickAll)->Apply(sizes);
