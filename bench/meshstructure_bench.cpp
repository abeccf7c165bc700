// What a mesh derives on the CPU, per million triangles, each against a reference in the same
// iteration: the bounding-volume tree against the build that sorted every range, the vertex
// colour list against sorting the colours, and the first island query (which builds the
// adjacency) against sorting its vertex keys.

#include "bench/pairedtimer.h"
#include "paint/mesh.h"
#include "tests/paint/meshfixture.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace {

using MeshFixture::vertex;

// A grid of `side` x `side` vertices with shared vertices, as an import makes it: about
// 2 * side^2 triangles, on integer coordinates (the worst case for hashing float bits).
Mesh grid(int side) {
  Mesh m;
  m.materials.resize(1);
  m.materials[0].tiles = {{0, 0}};
  auto& ch             = m.chunks.emplace_back();
  for(int y = 0; y < side; ++y)
    for(int x = 0; x < side; ++x) {
      MeshVertex v = vertex(float(x), float(y), float((x * y) % 7), float(x) / float(side), float(y) / float(side));
      v.color[0]   = float(x % 201) / 200.f;
      v.color[1]   = float(y % 201) / 200.f;
      ch.vertices.push_back(v);
    }
  for(int y = 0; y + 1 < side; ++y)
    for(int x = 0; x + 1 < side; ++x) {
      const uint32_t a = uint32_t(y * side + x), b = a + 1, c = a + uint32_t(side), d = c + 1;
      ch.indices.insert(ch.indices.end(), {a, b, d, a, d, c});
    }
  ch.drawIndices = ch.indices;
  return m;
}

constexpr int Side = 708; // 999,698 triangles

// The build as it was: a full sort of every range. Same layout and split rule.
Mesh::BvhBox sortedBuild(std::vector<Mesh::BvhNode>& nodes, std::vector<Mesh::BvhTriangle>& tris, size_t count,
                         size_t first, uint32_t depth) {
  Mesh::BvhBox out{};
  if((count <= 3 && depth > 0) || depth >= 16) {
    std::copy_n(tris[first].p0, 3, out.min);
    std::copy_n(tris[first].p0, 3, out.max);
    for(size_t i = first; i < first + count; ++i)
      for(const float* v : {tris[i].p0, tris[i].p1, tris[i].p2})
        for(int a = 0; a < 3; ++a) {
          out.min[a] = std::min(out.min[a], v[a]);
          out.max[a] = std::max(out.max[a], v[a]);
        }
    out.index = uint32_t(3 * first);
    out.count = uint32_t(3 * count);
    return out;
  }
  const int axis = int(depth % 3);
  std::sort(tris.begin() + ptrdiff_t(first), tris.begin() + ptrdiff_t(first + count),
            [axis](const Mesh::BvhTriangle& a, const Mesh::BvhTriangle& b) { return a.p0[axis] < b.p0[axis]; });
  const size_t self = nodes.size();
  out.index         = uint32_t(self);
  nodes.push_back({});
  const size_t half = count / 2;
  Mesh::BvhBox left{};
  if(half > 0)
    left = sortedBuild(nodes, tris, half, first, depth + 1);
  const Mesh::BvhBox right = sortedBuild(nodes, tris, count - half, first + half, depth + 1);
  for(int a = 0; a < 3; ++a) {
    out.min[a] = half == 0 ? right.min[a] : std::min(left.min[a], right.min[a]);
    out.max[a] = half == 0 ? right.max[a] : std::max(left.max[a], right.max[a]);
  }
  nodes[self] = {left, right};
  return out;
}

void BM_TreeBuild(benchmark::State& st) {
  const Mesh                           m    = grid(Side);
  const std::vector<Mesh::BvhTriangle> tris = m.bvhTriangles();
  ZorvaBench::PairedTimer              timer(st, "x_sorted");
  for(auto _ : st) {
    auto                       a = tris, b = tris;
    std::vector<Mesh::BvhNode> na, nb;
    timer.run([&] { sortedBuild(na, a, a.size(), 0, 0); }, [&] { Mesh::buildBvhNode(nb, b, b.size(), 0, 0); });
    benchmark::DoNotOptimize(nb.data());
  }
  st.counters["Mtriangles"] = double(tris.size()) / 1e6;
}

void BM_VertexColours(benchmark::State& st) {
  Mesh                    m = grid(Side);
  ZorvaBench::PairedTimer timer(st, "x_sort");
  for(auto _ : st) {
    std::vector<std::tuple<float, float, float>> colours;
    timer.run(
        [&] {
          colours.clear();
          for(const MeshVertex& v : m.chunks[0].vertices)
            colours.emplace_back(v.color[0], v.color[1], v.color[2]);
          std::sort(colours.begin(), colours.end());
          colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        },
        [&] { m.collectVertexColors(); });
  }
  st.counters["colours"]  = double(m.materials[0].vertexColors.size());
  st.counters["vertices"] = double(m.chunks[0].vertices.size());
}

void BM_FirstIslandQuery(benchmark::State& st) {
  ZorvaBench::PairedTimer timer(st, "x_sort");
  size_t                  island = 0;
  for(auto _ : st) {
    Mesh                  m = grid(Side);
    std::vector<uint64_t> keys;
    timer.run(
        [&] {
          // Sorting one 64-bit key per corner for both kinds of adjacency.
          for(int pass = 0; pass < 2; ++pass) {
            keys.clear();
            for(const uint32_t i : m.chunks[0].drawIndices) {
              const float* p = pass == 0 ? m.chunks[0].vertices[i].position : m.chunks[0].vertices[i].uv;
              uint32_t     bits[2];
              std::memcpy(bits, p, sizeof(bits));
              keys.push_back(uint64_t(bits[0]) << 32 | bits[1]);
            }
            std::sort(keys.begin(), keys.end());
          }
        },
        [&] { island = m.uvIsland(0, 0, true).size(); });
  }
  st.counters["island"]     = double(island);
  st.counters["Mtriangles"] = double((Side - 1) * (Side - 1) * 2) / 1e6;
}

}

BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VertexColours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstIslandQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
