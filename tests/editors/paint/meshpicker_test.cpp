#include "tests/editors/paint/pickmeshes.h"

#include "editors/paint/meshpicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace ZorvaTest;

namespace {

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

struct Expect {
    bool                 hit      = false;
    std::array<float, 2> point    = {-1, -1};
    uint64_t             chunk    = 0;
    uint64_t             triangle = 0;
    Vec3                 position = {};
};

Expect missAt(std::array<float, 2> q) { return Expect{false, q}; }
Expect hitAt(std::array<float, 2> q, uint64_t chunk, uint64_t triangle, Vec3 p) {
  return Expect{true, q, chunk, triangle, p};
}

struct PickCase {
    std::string             name;
    std::vector<LooseChunk> chunks;
    std::array<float, 2>    query;
    Expect                  expect;
    uint64_t                soloSet = MeshPicker::AllSets;
    bool                    byUv    = false; // pickAll instead of pick
};

void check(const MeshPicker::Hit& h, const Expect& e, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(h.hit, e.hit);
  EXPECT_FLOAT_EQ(h.point[0], e.point[0]);
  EXPECT_FLOAT_EQ(h.point[1], e.point[1]);
  EXPECT_EQ(h.chunk, e.chunk);
  EXPECT_EQ(h.triangle, e.triangle);
  EXPECT_NEAR(h.position.x, e.position.x, 1e-5);
  EXPECT_NEAR(h.position.y, e.position.y, 1e-5);
  EXPECT_NEAR(h.position.z, e.position.z, 1e-5);
  if(!e.hit) {
    EXPECT_EQ(h.normal, Vec3{});
  }
}

}

TEST(MeshPicker, AnswersByTable) {
  const LooseChunk quad{unitQuad()};
  // A far triangle listed first and a near one; the same pair at equal depth.
  const LooseChunk            layered{{flat(-1, -1, 1, -1, 0, 1, 0.3f), flat(-1, -1, 1, -1, 0, 1, 0.1f)}};
  const LooseChunk            level{{flat(-1, -1, 1, -1, 0, 1, 0.2f), flat(-1, -1, 1, -1, 0, 1, 0.2f)}};
  const std::vector<PickCase> cases = {
      {"lower right triangle", {quad}, {0.5f, -0.5f}, hitAt({0.5f, -0.5f}, 0, 0, {0.5f, -0.5f, 0})},
      {"upper left triangle", {quad}, {-0.5f, 0.5f}, hitAt({-0.5f, 0.5f}, 0, 1, {-0.5f, 0.5f, 0})},
      {"outside the grid", {quad}, {2, 0}, missAt({-1, -1})},
      {"inside the grid, no triangle", {LooseChunk{{flat(-1, -1, 1, -1, 1, 1)}}}, {-0.9f, 0.9f}, missAt({-0.9f, 0.9f})},
      {"the nearer wins", {layered}, {0, -0.5f}, hitAt({0, -0.5f}, 0, 1, {0, -0.5f, 0.1f})},
      {"equal depth: first in bin", {level}, {0, -0.5f}, hitAt({0, -0.5f}, 0, 0, {0, -0.5f, 0.2f})},
      {"nothing beyond depth 2", {LooseChunk{{flat(-1, -1, 1, -1, 0, 1, 2.5f)}}}, {0, -0.5f}, missAt({0, -0.5f})},
      {"depth 2 itself is not nearer", {LooseChunk{{flat(-1, -1, 1, -1, 0, 1, 2.f)}}}, {0, -0.5f}, missAt({0, -0.5f})},
      {"just nearer than 2",
       {LooseChunk{{flat(-1, -1, 1, -1, 0, 1, 1.9f)}}},
       {0, -0.5f},
       hitAt({0, -0.5f}, 0, 0, {0, -0.5f, 1.9f})},
      // The bounds start at (1, 1, -1, -1): a mesh right of and above 1 spans the grid from 1.
      {"bounds start at 1", {LooseChunk{{flat(2, 2, 3, 2, 3, 3)}}}, {1.5f, 1.5f}, missAt({1.5f, 1.5f})},
      // Cell value -0.4 truncates to cell 0, where the rectangle test rejects the point.
      {"left of the bounds", {quad}, {-1.1f, 0}, missAt({-1.1f, 0})},
      {"below cell -1", {quad}, {-1.3f, 0}, missAt({-1, -1})},
      {"collinear corners", {LooseChunk{{flat(-1, -1, 0, 0, 1, 1)}}}, {0, 0}, missAt({0, 0})},
      {"nearly collinear corners", {LooseChunk{{flat(-1, 0, 0, 1e-5f, 1, 0)}}}, {0, 1e-6f}, missAt({0, 1e-6f})},
      // A triangle of a dense mesh, a few pixels wide: its det is far below 1e-9, yet it is no
      // sliver and must be found, on screen and in UV.
      {"small triangle",
       {LooseChunk{{flat(0, 0, 0.004f, 0, 0, 0.004f), flat(-1, -1, 1, -1, 1, 1, 1)}}},
       {0.001f, 0.001f},
       hitAt({0.001f, 0.001f}, 0, 0, {0.001f, 0.001f, 0})},
      {"UV: small triangle",
       {LooseChunk{{flat(0, 0, 0.004f, 0, 0, 0.004f)}}},
       {0.001f, 0.001f},
       hitAt({0.001f, 0.001f}, 0, 0, {0.001f, 0.001f, 0}),
       MeshPicker::AllSets,
       true},
      // One point: width and height fall back to 0.0001 and the triangle still bins (a query
      // outside the grid would answer (-1, -1)).
      {"every corner on one point",
       {LooseChunk{{flat(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f)}}},
       {0.5f, 0.5f},
       missAt({0.5f, 0.5f})},
      // The right edge lies exactly on the border of cells 3 and 4, where the lookup lands.
      {"corner on a cell border",
       {LooseChunk{{flat(-1, -1, 0, -1, 0, 1), flat(0.5f, 0.5f, 1, 0.5f, 1, 1)}}},
       {0, -0.5f},
       hitAt({0, -0.5f}, 0, 0, {0, -0.5f, 0})},
      {"solo set hides the nearer",
       {LooseChunk{{flat(-1, -1, 1, -1, 0, 1, 0.1f)}, 0}, LooseChunk{{flat(-1, -1, 1, -1, 0, 1, 0.3f)}, 1}},
       {0, -0.5f},
       hitAt({0, -0.5f}, 1, 0, {0, -0.5f, 0.3f}),
       1},
      {"solo set hides all", {LooseChunk{unitQuad(), 0}}, {0.5f, -0.5f}, missAt({0.5f, -0.5f}), 1},
      {"triangle counts within its chunk",
       {LooseChunk{{flat(0.5f, -1, 1, -1, 1, -0.5f)}}, quad},
       {-0.5f, 0.5f},
       hitAt({-0.5f, 0.5f}, 1, 1, {-0.5f, 0.5f, 0})},
      {"empty chunks are skipped",
       {LooseChunk{}, quad, LooseChunk{}},
       {-0.5f, 0.5f},
       hitAt({-0.5f, 0.5f}, 1, 1, {-0.5f, 0.5f, 0})},
      {"duplicated triangles",
       {LooseChunk{{flat(-1, -1, 1, -1, 1, 1), flat(-1, -1, 1, -1, 1, 1)}}},
       {0.5f, -0.5f},
       hitAt({0.5f, -0.5f}, 0, 0, {0.5f, -0.5f, 0})},
      {"far off screen", {quad}, {1e30f, -1e30f}, missAt({-1, -1})},
      {"NaN query", {quad}, {Nan, 0}, missAt({-1, -1})},
      // By UV: overlapping islands answer the last triangle in index order.
      {"UV: lower right",
       {quad},
       {0.5f, -0.5f},
       hitAt({0.5f, -0.5f}, 0, 0, {0.5f, -0.5f, 0}),
       MeshPicker::AllSets,
       true},
      {"UV: overlapping, last wins",
       {LooseChunk{unitQuad()}, LooseChunk{unitQuad(0.5f)}},
       {0.5f, -0.5f},
       hitAt({0.5f, -0.5f}, 1, 0, {0.5f, -0.5f, 0.5f}),
       MeshPicker::AllSets,
       true},
      {"UV: solo set",
       {LooseChunk{unitQuad(), 0}, LooseChunk{unitQuad(0.5f), 1}},
       {0.5f, -0.5f},
       hitAt({0.5f, -0.5f}, 0, 0, {0.5f, -0.5f, 0}),
       0,
       true},
      {"UV: outside", {quad}, {3, 3}, missAt({3, 3}), MeshPicker::AllSets, true},
  };
  for(const auto& c : cases) {
    Mesh       mesh = pickMesh(c.chunks);
    MeshPicker picker;
    picker.setMesh(mesh);
    picker.setMatrix(Tempest::Matrix4x4());
    picker.setSoloSet(c.soloSet);
    check(c.byUv ? picker.pickAll(c.query) : picker.pick(c.query), c.expect, c.name);
  }
}

TEST(MeshPicker, InterpolatesTheNormalAndRebuildsOnlyAfterACameraChange) {
  Mesh mesh                            = pickMesh({LooseChunk{unitQuad()}});
  mesh.chunks[0].vertices[0].normal[0] = 1; // corner (-1, -1) of the first triangle
  MeshPicker picker;
  picker.setMesh(mesh);
  EXPECT_FALSE(picker.isDirty());
  picker.setMatrix(Tempest::Matrix4x4());
  EXPECT_TRUE(picker.isDirty());
  const auto h = picker.pick({0.5f, -0.5f}); // weights 0.25, 0.5, 0.25
  EXPECT_FALSE(picker.isDirty());
  EXPECT_NEAR(h.normal.x, 0.25f, 1e-5);
  EXPECT_NEAR(h.normal.z, 1.f, 1e-5);

  // Moved right by one: the old projection stays until the next matrix.
  Tempest::Matrix4x4 moved;
  moved.translate(1, 0, 0);
  picker.setMatrix(moved);
  const auto m = picker.pick({1.5f, -0.5f});
  ASSERT_TRUE(m.hit);
  EXPECT_NEAR(m.position.x, 0.5f, 1e-5);
  EXPECT_EQ(picker.projectedBounds(), (std::array<float, 4>{0, -1, 2, 1}));
}

TEST(MeshPicker, PerspectiveGivesTheSurfacePointAndSkipsWhatIsBehindTheCamera) {
  // Looking along +Z from the origin: a square at z = 2 and its mirror image at z = -2.
  const auto projection = Tempest::Matrix4x4::perspectiveMatrix(90, 1, 0.1f, 10);
  {
    Mesh       mesh = pickMesh({LooseChunk{unitQuad(2.f)}});
    MeshPicker picker;
    picker.setMesh(mesh);
    picker.setMatrix(projection);
    const auto h = picker.pick({0.25f, -0.25f});
    ASSERT_TRUE(h.hit);
    const auto back = projection.project(h.position.x, h.position.y, h.position.z);
    EXPECT_NEAR(back[0], 0.25f, 1e-4);
    EXPECT_NEAR(back[1], -0.25f, 1e-4);
    EXPECT_NEAR(h.position.z, 2.f, 1e-4);
  }
  {
    Mesh       mesh = pickMesh({LooseChunk{unitQuad(-2.f)}});
    MeshPicker picker;
    picker.setMesh(mesh);
    picker.setMatrix(projection);
    EXPECT_FALSE(picker.pick({-0.25f, 0.25f}).hit) << "a mirrored triangle behind the camera";
    EXPECT_EQ(picker.projectedBounds(), (std::array<float, 4>{1, 1, -1, -1}));
  }
}

TEST(MeshPicker, BadVerticesAreNeverFoundAndKeepTheBoundsFinite) {
  // A corner on the camera plane (w = 0), one not finite, and a sound triangle beside them.
  const auto projection = Tempest::Matrix4x4::perspectiveMatrix(90, 1, 0.1f, 10);
  Mesh       mesh       = pickMesh({LooseChunk{{
                  Triangle{Corner{-1, -1, 0}, Corner{1, -1, 2}, Corner{1, 1, 2}},
                  Triangle{Corner{-1, -1, 2}, Corner{Nan, 1, 2}, Corner{-1, 1, 2}},
                  Triangle{Corner{-1, -1, 2}, Corner{Inf, -1, 2}, Corner{1, 1, 2}},
                  flat(-1, -1, 1, 1, -1, 1, 2),
  }}});
  MeshPicker picker;
  picker.setMesh(mesh);
  picker.setMatrix(projection);
  for(const auto& q : std::vector<std::array<float, 2>>{{0.25f, -0.25f}, {0, 0}, {-0.4f, 0.1f}, {Inf, 0}}) {
    const auto h = picker.pick(q);
    EXPECT_TRUE(!h.hit || h.triangle == 3) << q[0] << ", " << q[1];
  }
  EXPECT_TRUE(picker.pick({-0.25f, 0.25f}).hit);
  for(float b : picker.projectedBounds())
    EXPECT_TRUE(std::isfinite(b));
}
