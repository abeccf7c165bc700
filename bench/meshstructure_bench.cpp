// What a mesh derives on the CPU, per million triangles, each against a reference in the same
// iteration: the bounding-volume tree against the median build it replaced, the vertex
// colour list against sorting the colours, and the first island query (which builds the
// adjacency) and the query after a loader prepared it against sorting its vertex keys.

#include "app/foundation/taskteam.h"
#include "bench/pairedtimer.h"
#include "paint/mesh.h"
#include "tests/paint/meshfixture.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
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

// The build as it was: halves at the median on a round-robin axis, sixteen levels deep.
Mesh::BvhBox medianBuild(std::vector<Mesh::BvhNode>& nodes, std::vector<Mesh::BvhTriangle>& tris, size_t count,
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
  const int    axis  = int(depth % 3);
  const size_t half  = count / 2;
  const auto   begin = tris.begin() + ptrdiff_t(first);
  std::nth_element(begin, begin + ptrdiff_t(half), begin + ptrdiff_t(count),
                   [axis](const Mesh::BvhTriangle& a, const Mesh::BvhTriangle& b) { return a.p0[axis] < b.p0[axis]; });
  const size_t self = nodes.size();
  out.index         = uint32_t(self);
  nodes.push_back({});
  Mesh::BvhBox left{};
  if(half > 0)
    left = medianBuild(nodes, tris, half, first, depth + 1);
  const Mesh::BvhBox right = medianBuild(nodes, tris, count - half, first + half, depth + 1);
  for(int a = 0; a < 3; ++a) {
    out.min[a] = half == 0 ? right.min[a] : std::min(left.min[a], right.min[a]);
    out.max[a] = half == 0 ? right.max[a] : std::max(left.max[a], right.max[a]);
  }
  nodes[self] = {left, right};
  return out;
}

float halfArea(const Mesh::BvhBox& b) {
  const float dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
  return dx * dy + dy * dz + dz * dx;
}

// The expected work of a ray through the root: each box's area relative to the root's, once
// per inner node and once per triangle of a leaf.
double surfaceAreaCost(std::span<const Mesh::BvhNode> nodes, const Mesh::BvhBox& root) {
  const double rootArea = halfArea(root);
  double       cost     = 0;
  for(const Mesh::BvhNode& n : nodes)
    for(const Mesh::BvhBox* b : {&n.left, &n.right}) {
      if(b->count == 0 && b->index == 0)
        continue; // an empty child
      cost += halfArea(*b) / rootArea * (b->count == 0 ? 1.0 : double(b->count / 3));
    }
  return cost + 1;
}

// The tree of a million triangles against the build it replaced: the time the user waits
// (x_median) and the processor time of all the build's threads (cpu_x_median), with both trees'
// surface-area cost. The threads it may use are those the process may run on, so under
// `taskset -c 0,1` it shows the build on two cores.
void BM_TreeBuild(benchmark::State& st) {
  const Mesh                           m    = grid(Side);
  const std::vector<Mesh::BvhTriangle> tris = m.bvhTriangles();
  ZorvaBench::PairedTimer              timer(st, "x_median");
  timer.alsoProcessCpu("cpu_x_median");
  double cost = 0, medianCost = 0;
  for(auto _ : st) {
    auto                       a = tris, b = tris;
    std::vector<Mesh::BvhNode> na;
    Mesh::BvhNodeList          nb;
    Mesh::BvhBox               ra{}, rb{};
    timer.run([&] { ra = medianBuild(na, a, a.size(), 0, 0); },
              [&] { rb = Mesh::buildBvhNode(nb, b, b.size(), 0, 0); });
    benchmark::DoNotOptimize(nb.data());
    medianCost = surfaceAreaCost(na, ra);
    cost       = surfaceAreaCost(nb, rb);
  }
  st.counters["Mtriangles"]  = double(tris.size()) / 1e6;
  st.counters["threads"]     = double(TaskTeam::availableThreads(8));
  st.counters["sah_cost"]    = cost;
  st.counters["median_cost"] = medianCost;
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

// Sorting one 64-bit key per corner for both kinds of adjacency: the reference of the island
// figures.
void sortCornerKeys(const Mesh& m, std::vector<uint64_t>& keys) {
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
}

// The first query of a mesh nobody prepared: it builds the index of its kind.
void BM_FirstIslandQuery(benchmark::State& st) {
  ZorvaBench::PairedTimer timer(st, "x_sort");
  size_t                  island = 0;
  for(auto _ : st) {
    Mesh                  m = grid(Side);
    std::vector<uint64_t> keys;
    timer.run([&] { sortCornerKeys(m, keys); }, [&] { island = m.uvIsland(0, 0, true).size(); });
  }
  st.counters["island"]     = double(island);
  st.counters["Mtriangles"] = double((Side - 1) * (Side - 1) * 2) / 1e6;
}

// The fill tool's click on a mesh whose loader prepared the index: the walk alone (here over
// the whole mesh, one island).
void BM_IslandClickAfterLoad(benchmark::State& st) {
  ZorvaBench::PairedTimer timer(st, "x_sort");
  size_t                  island = 0;
  for(auto _ : st) {
    Mesh m = grid(Side);
    m.prepareIslandIndex(true);
    std::vector<uint64_t> keys;
    timer.run([&] { sortCornerKeys(m, keys); }, [&] { island = m.uvIsland(0, 0, true).size(); });
  }
  st.counters["island"]     = double(island);
  st.counters["Mtriangles"] = double((Side - 1) * (Side - 1) * 2) / 1e6;
}
}

BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VertexColours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstIslandQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IslandClickAfterLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
