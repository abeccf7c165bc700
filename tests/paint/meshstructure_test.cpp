// What a mesh derives for the GPU and the fill tool: the bounding-volume tree, the island
// queries, the vertex, index and tree buffers, and the mesh block of the document file.

#include "paint/mesh.h"

#include "app/foundation/serialize.h"
#include "platform/core/iodevice.h"
#include "tests/allocationmeter.h"
#include "tests/oneprocessor.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ref = Mesh::TriangleRef;

using MeshFixture::addTriangle;
using MeshFixture::vertex;

// n triangles along x, triangle i at x = i, each in UV tile (0, 0).
std::vector<Mesh::BvhTriangle> row(size_t n) {
  Mesh  m;
  auto& ch = m.chunks.emplace_back();
  for(size_t i = 0; i < n; ++i) {
    const float x = float(i);
    addTriangle(ch, vertex(x, 0, 0, 0.1f, 0.1f), vertex(x + 0.5f, 1, 0, 0.2f, 0.1f), vertex(x, 0, 1, 0.1f, 0.2f));
  }
  return m.bvhTriangles();
}

TEST(MeshTree, SmallMeshes) {
  struct Case {
      const char*  what;
      size_t       triangles;
      Mesh::BvhBox left, right;
  };
  // Boxes are checked through their index and count fields only; row() places triangle i
  // at x = i, so the leaf boxes follow from their triangles.
  const Case cases[] = {
      {"one triangle: empty left child, right leaf", 1, {{0, 0, 0}, 0, {0, 0, 0}, 0}, {{0, 0, 0}, 0, {0.5f, 1, 1}, 3}},
      {"two triangles: a leaf each", 2, {{0, 0, 0}, 0, {0.5f, 1, 1}, 3}, {{1, 0, 0}, 3, {1.5f, 1, 1}, 3}},
      {"four triangles: two leaves of two", 4, {{0, 0, 0}, 0, {1.5f, 1, 1}, 6}, {{2, 0, 0}, 6, {3.5f, 1, 1}, 6}},
  };
  for(const auto& c : cases) {
    auto               tris = row(c.triangles);
    Mesh::BvhNodeList  nodes;
    const Mesh::BvhBox root = Mesh::buildBvhNode(nodes, tris, tris.size(), 0, 0);
    ASSERT_EQ(nodes.size(), 1u) << c.what;
    EXPECT_EQ(root.index, 0u) << c.what;
    EXPECT_EQ(root.count, 0u) << c.what;
    const Mesh::BvhBox* got[2]  = {&nodes[0].left, &nodes[0].right};
    const Mesh::BvhBox* want[2] = {&c.left, &c.right};
    for(int k = 0; k < 2; ++k) {
      EXPECT_EQ(got[k]->index, want[k]->index) << c.what << " child " << k;
      EXPECT_EQ(got[k]->count, want[k]->count) << c.what << " child " << k;
      for(int a = 0; a < 3; ++a) {
        EXPECT_EQ(got[k]->min[a], want[k]->min[a]) << c.what << " child " << k << " axis " << a;
        EXPECT_EQ(got[k]->max[a], want[k]->max[a]) << c.what << " child " << k << " axis " << a;
      }
    }
    // The root's box covers all triangles, also when its left child is empty.
    EXPECT_EQ(root.min[0], 0.f) << c.what;
    EXPECT_EQ(root.max[0], float(c.triangles - 1) + 0.5f) << c.what;
  }
}

// Walks the tree from the root, checking that every leaf box holds its triangles and that
// every triangle is reached exactly once; records the deepest leaf.
struct TreeCheck {
    const Mesh::BvhNodeList&              nodes;
    const std::vector<Mesh::BvhTriangle>& tris;
    std::vector<int>                      reached;
    uint32_t                              maxDepth = 0;

    static void expectHolds(const Mesh::BvhBox& outer, const Mesh::BvhBox& inner) {
      for(int a = 0; a < 3; ++a) {
        EXPECT_LE(outer.min[a], inner.min[a]);
        EXPECT_GE(outer.max[a], inner.max[a]);
      }
    }

    void child(const Mesh::BvhBox& b, uint32_t depth) {
      if(b.count == 0) {
        ASSERT_LT(b.index, nodes.size());
        expectHolds(b, nodes[b.index].left);
        expectHolds(b, nodes[b.index].right);
        node(nodes[b.index], depth);
        return;
      }
      maxDepth = std::max(maxDepth, depth);
      ASSERT_EQ(b.index % 3, 0u);
      ASSERT_EQ(b.count % 3, 0u);
      if(depth < Mesh::BvhMaxDepth) {
        EXPECT_LE(b.count / 3, Mesh::BvhLeafLimit) << "leaf above the depth limit with more than the leaf limit";
      }
      for(uint32_t t = b.index / 3; t < (b.index + b.count) / 3; ++t) {
        ASSERT_LT(t, tris.size());
        ++reached[t];
        for(const float* p : {tris[t].p0, tris[t].p1, tris[t].p2}) {
          for(int a = 0; a < 3; ++a) {
            EXPECT_GE(p[a], b.min[a]);
            EXPECT_LE(p[a], b.max[a]);
          }
        }
      }
    }
    void node(const Mesh::BvhNode& n, uint32_t depth) {
      child(n.left, depth + 1);
      child(n.right, depth + 1);
    }
};

// Shapes that make the split meet ties and empty extents. Every triangle must sit in exactly
// one leaf, every box must hold what is below it, and the tree stays within its depth.
TEST(MeshTree, EveryTriangleInOneLeafAndEveryBoxHoldsItsChildren) {
  struct Case {
      const char* what;
      size_t      triangles;
      // Vertex k (0..2) of triangle i.
      std::function<Vec3(size_t i, int k)> at;
  };
  const Case cases[] = {
      {"flat: a grid in the z = 0 plane", 5000,
       [](size_t i, int k) {
         return Vec3{float(i % 71) + (k == 1 ? 1.f : 0.f), float(i / 71) + (k == 2 ? 1.f : 0.f), 0.f};
       }},
      {"degenerate: every triangle a segment", 3000,
       [](size_t i, int k) {
         return Vec3{float(i) * 0.5f, float(k == 1), 0.f};
       }},
      {"all triangles on one point", 4000,
       [](size_t, int) {
         return Vec3{1.f, -2.f, 3.f};
       }},
      {"spacing that grows geometrically: each split peels off a few triangles, a lopsided tree", 330,
       [](size_t i, int k) {
         return Vec3{std::pow(1.3f, float(i)) + (k == 1 ? 0.5f : 0.f), float(k == 2), 0.f};
       }},
      {"a large scattered mesh (200,000 triangles)", 200000,
       [](size_t i, int k) {
         const float x = float((i * 7919u) % 1000u), y = float((i * 104729u) % 997u), z = float(i % 13u);
         return Vec3{x + (k == 1 ? 0.5f : 0.f), y + (k == 2 ? 0.5f : 0.f), z};
       }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Mesh::BvhTriangle> tris(c.triangles);
    for(size_t i = 0; i < c.triangles; ++i) {
      float* p[3] = {tris[i].p0, tris[i].p1, tris[i].p2};
      for(int k = 0; k < 3; ++k) {
        const Vec3 v = c.at(i, k);
        p[k][0]      = v.x;
        p[k][1]      = v.y;
        p[k][2]      = v.z;
      }
      tris[i].i0 = uint32_t(i); // the triangle's own number, to find it after reordering
    }
    Mesh::BvhNodeList  nodes;
    const Mesh::BvhBox root = Mesh::buildBvhNode(nodes, tris, tris.size(), 0, 0);
    ASSERT_FALSE(nodes.empty());

    TreeCheck check{nodes, tris, std::vector<int>(tris.size(), 0)};
    TreeCheck::expectHolds(root, nodes[0].left);
    TreeCheck::expectHolds(root, nodes[0].right);
    check.node(nodes[0], 0);
    EXPECT_LE(check.maxDepth, Mesh::BvhMaxDepth);
    EXPECT_EQ(std::count(check.reached.begin(), check.reached.end(), 1), ptrdiff_t(tris.size()));
    // The build only reorders: every input triangle is still there once.
    std::vector<uint8_t> seen(tris.size(), 0);
    for(const auto& t : tris)
      ++seen[t.i0];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), ptrdiff_t(tris.size()));
  }
}

// A dense cluster and a few triangles far away: the first split separates them, where halving
// the count would leave the far ones boxed with half of the cluster and every ray into that
// empty space testing them.
TEST(MeshTree, TheFirstSplitSeparatesADenseClusterFromDistantTriangles) {
  Mesh  m;
  auto& ch = m.chunks.emplace_back();
  for(int i = 0; i < 1000; ++i) {
    const float x = float(i % 10) * 0.1f, y = float(i / 10) * 0.01f;
    addTriangle(ch, vertex(x, y, 0, 0, 0), vertex(x + 0.05f, y, 0, 0, 0), vertex(x, y + 0.005f, 0, 0, 0));
  }
  for(int i = 0; i < 10; ++i) {
    const float x = 100 + float(i);
    addTriangle(ch, vertex(x, 0, 0, 0, 0), vertex(x + 0.5f, 0, 0, 0, 0), vertex(x, 0.5f, 0, 0, 0));
  }
  auto              tris = m.bvhTriangles();
  Mesh::BvhNodeList nodes;
  Mesh::buildBvhNode(nodes, tris, tris.size(), 0, 0);
  const Mesh::BvhBox& near = nodes[0].left.min[0] < nodes[0].right.min[0] ? nodes[0].left : nodes[0].right;
  const Mesh::BvhBox& far  = &near == &nodes[0].left ? nodes[0].right : nodes[0].left;
  EXPECT_LE(near.max[0], 1.f);
  EXPECT_GE(far.min[0], 100.f);
}

// Triangles that lie on one another cost less as one leaf than as a subtree: each stack of
// eight becomes a single leaf under the root.
TEST(MeshTree, StackedTrianglesShareALeaf) {
  std::vector<Mesh::BvhTriangle> tris(16);
  for(size_t i = 0; i < tris.size(); ++i) {
    const float x    = i < 8 ? 0.f : 10.f;
    float*      p[3] = {tris[i].p0, tris[i].p1, tris[i].p2};
    for(int k = 0; k < 3; ++k) {
      p[k][0] = x + (k == 1 ? 1.f : 0.f);
      p[k][1] = k == 2 ? 1.f : 0.f;
      p[k][2] = 0.f;
    }
  }
  Mesh::BvhNodeList nodes;
  Mesh::buildBvhNode(nodes, tris, tris.size(), 0, 0);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].left.count, 24u);
  EXPECT_EQ(nodes[0].right.count, 24u);
}

// The top levels are built on several threads; the tree must not depend on which finishes first,
// nor on how many threads there are: a build on a thread bound to one processor, which runs
// alone, gives the same nodes in the same places and the same triangle order.
TEST(MeshTree, ParallelBuildGivesTheSameTreeEveryTime) {
  std::mt19937                          rng(11);
  std::uniform_real_distribution<float> pos(-50.f, 50.f);
  std::vector<Mesh::BvhTriangle>        input(150000);
  for(auto& t : input)
    for(float* p : {t.p0, t.p1, t.p2})
      for(int a = 0; a < 3; ++a)
        p[a] = pos(rng);
  auto              firstTris = input, secondTris = input, aloneTris = input;
  Mesh::BvhNodeList first, second, alone;
  Mesh::buildBvhNode(first, firstTris, firstTris.size(), 0, 0);
  Mesh::buildBvhNode(second, secondTris, secondTris.size(), 0, 0);
  std::thread([&] {
    ASSERT_TRUE(TestSupport::bindToOneProcessor());
    Mesh::buildBvhNode(alone, aloneTris, aloneTris.size(), 0, 0);
  }).join();
  for(const auto* other : {&second, &alone})
    ASSERT_EQ(first.size(), other->size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Mesh::BvhNode)), 0);
  EXPECT_EQ(std::memcmp(firstTris.data(), secondTris.data(), firstTris.size() * sizeof(Mesh::BvhTriangle)), 0);
  EXPECT_EQ(std::memcmp(first.data(), alone.data(), first.size() * sizeof(Mesh::BvhNode)), 0)
      << "depends on the threads";
  EXPECT_EQ(std::memcmp(firstTris.data(), aloneTris.data(), firstTris.size() * sizeof(Mesh::BvhTriangle)), 0);
}

TEST(MeshTree, LargeMeshStaysWithinTheDepthLimit) {
  Mesh                                  m;
  auto&                                 ch = m.chunks.emplace_back();
  std::mt19937                          rng(7);
  std::uniform_real_distribution<float> pos(-50.f, 50.f);
  for(int i = 0; i < 100000; ++i) {
    const float x = pos(rng), y = pos(rng), z = pos(rng);
    addTriangle(ch, vertex(x, y, z, 0, 0), vertex(x + 0.1f, y, z, 0, 0), vertex(x, y + 0.1f, z + 0.1f, 0, 0));
  }
  auto              tris = m.bvhTriangles();
  Mesh::BvhNodeList nodes;
  Mesh::buildBvhNode(nodes, tris, tris.size(), 0, 0);

  TreeCheck check{nodes, tris, std::vector<int>(tris.size(), 0)};
  check.node(nodes[0], 0);
  EXPECT_LE(check.maxDepth, Mesh::BvhMaxDepth);
  EXPECT_EQ(std::count(check.reached.begin(), check.reached.end(), 1), ptrdiff_t(tris.size()));
}

// Two chunks: chunk 0 holds two triangles sharing an edge in space but with separate UVs
// (a seam) plus a far triangle; chunk 1 touches chunk 0's first triangle.
Mesh seamMesh(uint64_t secondMaterial) {
  Mesh m;
  m.materials.resize(2);
  auto& a = m.chunks.emplace_back();
  addTriangle(a, vertex(0, 0, 0, 0.1f, 0.1f), vertex(1, 0, 0, 0.2f, 0.1f), vertex(0, 1, 0, 0.1f, 0.2f));
  addTriangle(a, vertex(1, 0, 0, 0.6f, 0.6f), vertex(1, 1, 0, 0.7f, 0.6f), vertex(0, 1, 0, 0.6f, 0.7f));
  addTriangle(a, vertex(9, 9, 9, 0.9f, 0.9f), vertex(8, 9, 9, 0.8f, 0.9f), vertex(9, 8, 9, 0.9f, 0.8f));
  auto& b    = m.chunks.emplace_back();
  b.material = secondMaterial;
  addTriangle(b, vertex(0, 0, 0, 0.1f, 0.1f), vertex(-1, 0, 0, 0.3f, 0.3f), vertex(0, -1, 0, 0.4f, 0.4f));
  return m;
}

TEST(MeshIslands, GeometryAndUvIslands) {
  using Refs = std::vector<Ref>;
  struct Case {
      const char* what;
      uint64_t    secondMaterial;
      Ref         seed;
      bool        byUv;
      Refs        island;
  };
  const Case cases[] = {
      {"a seam joins in space", 0, {0, 1}, false, Refs{{0, 0}, {0, 1}, {1, 0}}},
      {"a seam splits in UV", 0, {0, 1}, true, Refs{{0, 1}}},
      {"shared UV corner across chunks", 0, {1, 0}, true, Refs{{0, 0}, {1, 0}}},
      {"another material never joins", 1, {0, 0}, false, Refs{{0, 0}, {0, 1}}},
      {"another material never joins in UV", 1, {1, 0}, true, Refs{{1, 0}}},
      {"a lone triangle", 0, {0, 2}, false, Refs{{0, 2}}},
      {"a triangle the mesh lacks", 0, {0, 3}, false, Refs{}},
      {"a chunk the mesh lacks", 0, {2, 0}, true, Refs{}},
  };
  for(const auto& c : cases) {
    Mesh m = seamMesh(c.secondMaterial);
    EXPECT_EQ(m.uvIsland(c.seed.chunk, c.seed.triangle, c.byUv), c.island) << c.what;
  }

  // Queries one after another on one mesh do not see each other's visited marks.
  Mesh m = seamMesh(0);
  EXPECT_EQ(m.uvIsland(0, 0, false).size(), 3u);
  EXPECT_EQ(m.uvIsland(0, 1, false).size(), 3u);
  EXPECT_EQ(m.uvIsland(0, 1, true).size(), 1u);
}

TEST(MeshIslands, NegativeZeroMeetsZero) {
  Mesh m;
  m.materials.resize(1);
  auto& ch = m.chunks.emplace_back();
  addTriangle(ch, vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 0.5f, 0), vertex(0, 1, 0, 0, 0.5f));
  addTriangle(ch, vertex(-0.f, 0, 0, -0.f, 0), vertex(-1, 0, 0, 0.5f, 0.5f), vertex(0, -1, 0, 0.7f, 0.5f));
  EXPECT_EQ(m.uvIsland(0, 0, false), (std::vector<Ref>{{0, 0}, {0, 1}}));
  EXPECT_EQ(m.uvIsland(0, 0, true), (std::vector<Ref>{{0, 0}, {0, 1}}));
}

// Random meshes whose vertices come from a small pool, so that many corners share keys across
// chunks and materials: every island matches a flood over a plain pairwise comparison.
TEST(MeshIslands, MatchAPairwiseFloodOnRandomMeshes) {
  std::mt19937 rng(5);
  for(int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    Mesh m;
    m.materials.resize(2);
    std::uniform_int_distribution<int> pick(0, 40);
    for(int c = 0; c < 3; ++c) {
      auto& ch    = m.chunks.emplace_back();
      ch.material = uint64_t(c % 2);
      for(int t = 0; t < 30; ++t) {
        MeshVertex v[3];
        for(auto& x : v) {
          const int p = pick(rng), q = pick(rng);
          x = vertex(float(p % 7), float(p / 7), 0, float(q % 5) * 0.25f, float(q / 5) * 0.25f);
        }
        addTriangle(ch, v[0], v[1], v[2]);
      }
    }
    // A stray index after the last whole triangle is not a triangle.
    m.chunks[1].drawIndices.push_back(0);

    auto shares = [&](Ref a, Ref b, bool byUv) {
      for(int i = 0; i < 3; ++i)
        for(int j = 0; j < 3; ++j) {
          const MeshVertex& va = m.chunks[a.chunk].vertices[m.chunks[a.chunk].drawIndices[3 * a.triangle + size_t(i)]];
          const MeshVertex& vb = m.chunks[b.chunk].vertices[m.chunks[b.chunk].drawIndices[3 * b.triangle + size_t(j)]];
          const bool        same = byUv ? va.uv[0] == vb.uv[0] && va.uv[1] == vb.uv[1]
                                        : std::equal(va.position, va.position + 3, vb.position);
          if(same)
            return true;
        }
      return false;
    };
    std::vector<Ref> all;
    for(uint64_t c = 0; c < m.chunks.size(); ++c)
      for(uint64_t t = 0; t < m.chunks[c].drawIndices.size() / 3; ++t)
        all.push_back({c, t});
    for(bool byUv : {false, true}) {
      for(const Ref seed : {all.front(), all[45], all.back()}) {
        std::vector<Ref> island = {seed}, frontier = {seed};
        while(!frontier.empty()) {
          const Ref at = frontier.back();
          frontier.pop_back();
          for(const Ref& other : all) {
            if(m.chunks[other.chunk].material != m.chunks[seed.chunk].material ||
               std::find(island.begin(), island.end(), other) != island.end() || !shares(at, other, byUv))
              continue;
            island.push_back(other);
            frontier.push_back(other);
          }
        }
        std::sort(island.begin(), island.end(),
                  [](Ref a, Ref b) { return a.chunk != b.chunk ? a.chunk < b.chunk : a.triangle < b.triangle; });
        EXPECT_EQ(m.uvIsland(seed.chunk, seed.triangle, byUv), island) << (byUv ? "uv" : "position");
      }
    }
  }
}

// A model whose UVs are all one point (and whose triangles all share one corner in space)
// puts every triangle in one bucket: the query takes memory linear in the triangles, where
// listing each triangle's neighbours took memory quadratic in them.
TEST(MeshIslands, OneSharedVertexKeyTakesLinearMemory) {
  if(!AllocationMeter::available())
    GTEST_SKIP() << "needs the sanitizer runtime's allocation hooks";
  constexpr size_t triangles = 1500;
  Mesh             m;
  m.materials.resize(2);
  auto& ch = m.chunks.emplace_back();
  for(size_t i = 0; i < triangles; ++i) {
    const float x = float(i);
    addTriangle(ch, vertex(0, 0, 0, 0.5f, 0.5f), vertex(x + 1, 0, 0, 0.5f, 0.5f), vertex(x, 1, 0, 0.5f, 0.5f));
  }
  auto& other    = m.chunks.emplace_back();
  other.material = 1;
  addTriangle(other, vertex(0, 0, 0, 0.5f, 0.5f), vertex(1, 0, 0, 0.5f, 0.5f), vertex(0, 1, 0, 0.5f, 0.5f));

  for(const bool byUv : {true, false}) {
    SCOPED_TRACE(byUv ? "uv" : "position");
    AllocationMeter meter;
    const auto      island = m.uvIsland(0, triangles / 2, byUv);
    EXPECT_EQ(island.size(), triangles) << "the other material's triangle stays out";
    EXPECT_LT(meter.peakBytes(), triangles * 256);
  }
}

// Triangles apart in space and in UV: every island is one triangle, so a query's own cost is
// small beside the index it walks.
Mesh scatteredTriangles(size_t n) {
  Mesh m;
  m.materials.resize(1);
  auto& ch = m.chunks.emplace_back();
  for(size_t i = 0; i < n; ++i) {
    const float x = float(i) * 3, u = float(i) / float(n);
    addTriangle(ch, vertex(x, 0, 0, u, 0), vertex(x + 1, 0, 0, u, 0.5f), vertex(x, 1, 0, u, 1));
  }
  return m;
}

// What the loader prepares is what the first query of that kind needs, and only that: the
// query after it allocates no index, a query of the other kind still builds its own.
TEST(MeshIslands, APreparedIndexSparesTheFirstQueryOfItsKindOnly) {
  if(!AllocationMeter::available())
    GTEST_SKIP() << "needs the sanitizer runtime's allocation hooks";
  constexpr size_t triangles = 3000;
  for(const bool byUv : {true, false}) {
    SCOPED_TRACE(byUv ? "uv" : "position");
    Mesh m = scatteredTriangles(triangles);
    m.prepareIslandIndex(byUv);
    // One 16-byte key per corner is the least an index build holds at once.
    const size_t buildFloor = triangles * 3 * 16;
    {
      AllocationMeter meter;
      EXPECT_EQ(m.uvIsland(0, 7, byUv), (std::vector<Ref>{{0, 7}}));
      EXPECT_LT(meter.peakBytes(), buildFloor);
    }
    AllocationMeter meter;
    EXPECT_EQ(m.uvIsland(0, 7, !byUv), (std::vector<Ref>{{0, 7}}));
    EXPECT_GE(meter.peakBytes(), buildFloor);
  }
}

// The loader builds the index on its thread while the interface may already query.
TEST(MeshIslands, QueriesWhileAnotherThreadPreparesTheIndexAgree) {
  Mesh                          reference = seamMesh(0);
  std::vector<Ref>              seeds     = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
  std::vector<std::vector<Ref>> expected;
  for(const bool byUv : {false, true})
    for(const Ref& s : seeds)
      expected.push_back(reference.uvIsland(s.chunk, s.triangle, byUv));

  for(int round = 0; round < 20; ++round) {
    Mesh                          m = seamMesh(0);
    std::thread                   loader([&m] {
      m.prepareIslandIndex(true);
      m.prepareIslandIndex(false);
    });
    std::vector<std::vector<Ref>> got;
    for(const bool byUv : {false, true})
      for(const Ref& s : seeds)
        got.push_back(m.uvIsland(s.chunk, s.triangle, byUv));
    loader.join();
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

class MeshGpu : public ZorvaTest::GpuTest {
  protected:
    static Mesh sample() { return MeshFixture::sample(); }

    static std::vector<uint8_t> save(const Mesh& m) {
      std::vector<uint8_t> bytes;
      Tempest::MemWriter   mem(bytes);
      Serialize::Writer    out(mem);
      m.save(out);
      return bytes;
    }

    void load(Mesh& m, const std::vector<uint8_t>& bytes, uint16_t version) {
      Tempest::MemReader mem(bytes);
      Serialize::Reader  in(mem);
      in.version = version;
      m.load(in, dev());
      EXPECT_EQ(in.remaining(), 0u) << "the block was not read to its end";
    }

    static std::vector<uint8_t> olderBlock(const Mesh& m, uint16_t version) { return MeshFixture::block(m, version); }
};

TEST(MeshColours, DistinctPerMaterialInFirstSeenOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using C         = std::array<float, 3>;
  const C a{0.25f, 0, 0}, b{0, 0.5f, 0}, c{0, 0, 1}, d{1, 1, 1}, n{nan, 0, 0}, minusZero{-0.f, 0, 0}, zero{0, 0, 0};
  const struct {
      uint64_t       material;
      std::vector<C> colors;
  } chunks[] = {
      // Runs, colours coming back, NaNs (each one new) and both zeros (one colour).
      {0, {a, a, b, a, n, n, b, minusZero, zero, c}},
      {1, {a}},
      {0, {c, a, d, zero}},
  };
  Mesh m;
  m.materials.resize(2);
  for(const auto& src : chunks) {
    auto& ch    = m.chunks.emplace_back();
    ch.material = src.material;
    for(const C& col : src.colors) {
      MeshVertex v = vertex(0, 0, 0, 0, 0);
      std::copy(col.begin(), col.end(), v.color);
      ch.vertices.push_back(v);
    }
  }
  m.collectVertexColors();

  const auto bits = [](const std::vector<Mesh::Color>& list) {
    std::vector<C> out;
    for(const Mesh::Color& col : list)
      out.push_back(C{col.r, col.g, col.b});
    return out;
  };
  const auto same = [](const std::vector<C>& x, const std::vector<C>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(C)) == 0;
  };
  EXPECT_TRUE(same(bits(m.materials[0].vertexColors), {a, b, n, n, minusZero, c, d}));
  EXPECT_TRUE(same(bits(m.materials[1].vertexColors), {a}));
}

TEST_F(MeshGpu, BuffersHoldTheDrawDataAndTheTree) {
  Mesh m;
  load(m, save(sample()), 20);

  // The index buffer holds the tile-grouped order: the (0, 0) triangle first.
  const auto& a = m.chunks[0];
  EXPECT_EQ(a.drawIndices, (std::vector<uint32_t>{3, 4, 5, 0, 1, 2}));
  EXPECT_EQ(a.vbo.size(), 6u);
  ASSERT_EQ(a.ibo.size(), 6u);

  EXPECT_TRUE(m.bvhNodes.isEmpty()) << "loading leaves the tree to its first use";
  m.ensureAccelerationStructure(dev());
  const auto tris = m.bvhTriangles();
  ASSERT_EQ(tris.size(), 3u);
  std::vector<Mesh::BvhTriangle> gpuTris(3);
  dev().readBytes(m.bvhTriangleBuffer, gpuTris.data(), 3 * sizeof(Mesh::BvhTriangle));
  std::vector<Mesh::BvhNode> gpuNodes(m.bvhNodes.byteSize() / sizeof(Mesh::BvhNode));
  ASSERT_FALSE(gpuNodes.empty());
  dev().readBytes(m.bvhNodes, gpuNodes.data(), m.bvhNodes.byteSize());

  // The uploaded tree is the one the build makes over the same triangles.
  auto              expectTris = tris;
  Mesh::BvhNodeList expectNodes;
  Mesh::buildBvhNode(expectNodes, expectTris, expectTris.size(), 0, 0);
  ASSERT_EQ(gpuNodes.size(), expectNodes.size());
  EXPECT_EQ(std::memcmp(gpuNodes.data(), expectNodes.data(), gpuNodes.size() * sizeof(Mesh::BvhNode)), 0);
  EXPECT_EQ(std::memcmp(gpuTris.data(), expectTris.data(), 3 * sizeof(Mesh::BvhTriangle)), 0);
  // Triangles keep chunk-local vertex indices: chunk 1's triangle names vertices 0, 1, 2.
  bool sawChunk1 = false;
  for(const auto& t : gpuTris)
    sawChunk1 = sawChunk1 || (t.p0[2] == -1.f && t.i0 == 0 && t.i1 == 1 && t.i2 == 2);
  EXPECT_TRUE(sawChunk1);
}

TEST_F(MeshGpu, EmptyChunksGetEmptyBuffersAndNoTree) {
  Mesh m;
  m.materials.resize(1);
  m.chunks.emplace_back();
  m.uploadBuffers(dev());
  EXPECT_TRUE(m.chunks[0].vbo.isEmpty());
  EXPECT_EQ(m.chunks[0].ibo.size(), 0u);
  m.buildAccelerationStructure(dev());
  EXPECT_TRUE(m.bvhNodes.isEmpty());
  EXPECT_TRUE(m.bvhTriangleBuffer.isEmpty());
}

TEST_F(MeshGpu, BlockRoundTripsAndRebuildsTheDerivedData) {
  const Mesh src = sample();
  Mesh       m;
  load(m, save(src), 20);
  EXPECT_EQ(m.name, src.name);
  EXPECT_EQ(m.yUp, 0);
  ASSERT_EQ(m.chunks.size(), 2u);
  for(size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(m.chunks[c].name, src.chunks[c].name);
    EXPECT_EQ(m.chunks[c].material, src.chunks[c].material);
    EXPECT_EQ(m.chunks[c].indices, src.chunks[c].indices);
    ASSERT_EQ(m.chunks[c].vertices.size(), src.chunks[c].vertices.size());
    EXPECT_EQ(std::memcmp(m.chunks[c].vertices.data(), src.chunks[c].vertices.data(),
                          src.chunks[c].vertices.size() * sizeof(MeshVertex)),
              0);
  }
  EXPECT_EQ(m.materials[0].name, "Body");
  EXPECT_EQ(m.materials[0].tiles, (std::vector<Mesh::Tile>{{0, 0}, {1, 0}}));
  EXPECT_EQ(m.chunks[0].tileRanges, (std::vector<Mesh::TileRange>{{0, 3, 0}, {3, 3, 1}}));
  ASSERT_EQ(m.materials[0].vertexColors.size(), 2u);
  EXPECT_EQ(m.materials[0].vertexColors[0].r, 0.25f);
  EXPECT_EQ(m.bounds.min, (Vec3{0, 0, -1}));
  EXPECT_EQ(m.bounds.max, (Vec3{3, 1, 5}));
  EXPECT_EQ(save(m), save(src));
}

TEST_F(MeshGpu, OlderBlocks) {
  struct Case {
      const char*             what;
      uint16_t                version;
      std::vector<Mesh::Tile> storedTiles; // of material 0
      std::vector<Mesh::Tile> tiles;
      uint8_t                 yUp;
  };
  const Case cases[] = {
      {"version 15 keeps stored tiles", 15, {{0, 0}}, {{0, 0}}, 0},
      {"version 14 recomputes tiles", 14, {{0, 0}}, {{0, 0}, {1, 0}}, 0},
      {"version 12 has no Y-up byte", 12, {}, {{0, 0}, {1, 0}}, 1},
  };
  for(const auto& c : cases) {
    Mesh src               = sample();
    src.materials[0].tiles = c.storedTiles;
    Mesh m;
    load(m, olderBlock(src, c.version), c.version);
    EXPECT_EQ(m.materials[0].tiles, c.tiles) << c.what;
    EXPECT_EQ(m.chunks[0].tileRanges.size(), c.tiles.size()) << c.what;
    EXPECT_EQ(m.yUp, c.yUp) << c.what;
  }
}

TEST_F(MeshGpu, BadBlocksFailAndLeaveTheMesh) {
  const auto good = save(sample());

  auto withU32At = [&](size_t offset, uint32_t value) {
    auto bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  // Offsets in the sample's block: name (4 + 17), chunk count, chunk 0's name (4 + 4),
  // material (8), index count, six indices.
  const size_t chunkCount = 4 + 17;
  const size_t indexCount = chunkCount + 4 + 8 + 8;
  struct Case {
      const char*          what;
      std::vector<uint8_t> bytes;
      const char*          error;
  };
  std::vector<Case> cases = {
      {"huge chunk count", withU32At(chunkCount, 0x7FFFFFFF), "unable to read file"},
      {"huge index count", withU32At(indexCount, 0x40000000), "unable to read file"},
      {"index past the vertices", withU32At(indexCount + 4, 6), "bad file format"},
      {"material past the list", withU32At(indexCount - 8, 5), "bad file format"},
  };
  for(const size_t keep : {size_t(0), size_t(3), chunkCount + 2, indexCount + 10, good.size() - 1})
    cases.push_back(
        {"cut block", std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(keep)), "unable to read file"});

  for(const auto& c : cases) {
    Mesh m;
    load(m, save(sample()), 20);
    m.ensureAccelerationStructure(dev());
    const auto before = save(m);
    try {
      Tempest::MemReader mem(c.bytes);
      Serialize::Reader  in(mem);
      in.version = 20;
      m.load(in, dev());
      ADD_FAILURE() << c.what << ": no error";
    } catch(const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.what;
    }
    EXPECT_EQ(save(m), before) << c.what;
    EXPECT_FALSE(m.bvhNodes.isEmpty()) << c.what;
  }
}

TEST_F(MeshGpu, StoredTileListsOutsideTheLayoutAreRefused) {
  using Tiles = std::vector<Mesh::Tile>;
  Tiles everyTile; // the whole layout, in the order the tile collection makes
  for(int32_t u = 0; u <= Mesh::MaxTileU; ++u)
    for(int32_t v = 0; v <= Mesh::MaxTileV; ++v)
      everyTile.push_back({u, v});
  Tiles oneTooMany = everyTile;
  oneTooMany.push_back({0, 0});
  struct Case {
      const char* what;
      Tiles       tiles; // of the first material
      const char* error; // null: the list loads as it is
  };
  const Case cases[] = {
      {"the corners of the layout",
       {{0, 0}, {0, Mesh::MaxTileV}, {Mesh::MaxTileU, 0}, {Mesh::MaxTileU, Mesh::MaxTileV}},
       nullptr},
      {"every tile of the layout", everyTile, nullptr},
      {"u past the layout", {{0, 0}, {Mesh::MaxTileU + 1, 0}}, "bad file format(bad uv tile)"},
      {"v past the layout", {{0, 0}, {0, Mesh::MaxTileV + 1}}, "bad file format(bad uv tile)"},
      {"negative u", {{-1, 0}}, "bad file format(bad uv tile)"},
      {"negative v", {{0, -1}}, "bad file format(bad uv tile)"},
      {"largest u", {{0x7FFFFFFF, 0}}, "bad file format(bad uv tile)"},
      {"a tile twice", {{0, 0}, {1, 0}, {0, 0}}, "bad file format(bad uv tile)"},
      {"longer than the layout", oneTooMany, "bad file format(bad uv tile)"},
  };
  for(const auto& c : cases) {
    Mesh crafted               = sample();
    crafted.materials[0].tiles = c.tiles;
    Mesh m;
    load(m, save(sample()), 20);
    const auto before = save(m);
    try {
      load(m, save(crafted), 20);
      EXPECT_EQ(c.error, nullptr) << c.what << ": no error";
      EXPECT_EQ(m.materials[0].tiles, c.tiles) << c.what;
    } catch(const std::runtime_error& e) {
      ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
      EXPECT_STREQ(e.what(), c.error) << c.what;
      EXPECT_EQ(save(m), before) << c.what;
    }
  }
}

TEST_F(MeshGpu, ChunksDrawFromRangesOfOneAllocation) {
  // Forty chunks, each a triangle of its own; an empty chunk among them keeps empty buffers.
  Mesh m;
  m.materials.resize(1);
  for(int i = 0; i < 40; ++i) {
    auto& ch = m.chunks.emplace_back();
    if(i == 7)
      continue;
    const float x = float(i);
    addTriangle(ch, vertex(x, 0, 0, 0.1f, 0.1f), vertex(x + 1, 0, 0, 0.9f, 0.1f), vertex(x, 1, 0, 0.5f, 0.9f));
  }
  const auto before = dev().counters().memoryAllocations;
  m.uploadBuffers(dev());
  EXPECT_EQ(dev().counters().memoryAllocations - before, 1u);
  for(size_t i = 0; i < m.chunks.size(); ++i) {
    EXPECT_EQ(m.chunks[i].vbo.size(), i == 7 ? 0u : 3u) << i;
    EXPECT_EQ(m.chunks[i].ibo.size(), i == 7 ? 0u : 3u) << i;
  }
  EXPECT_TRUE(m.chunks[7].vbo.isEmpty());
}

}
