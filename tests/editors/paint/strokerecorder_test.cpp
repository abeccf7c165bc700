/*
 * Feeds hand-made picker hits to a stroke recorder and checks both outcomes: the stroke it builds
 * (points, angles, normals) and the draws and clears it asks of its targets. The targets only log
 * those requests, and taking the log empties it, so each expectation covers the steps since the
 * last take. A recorder carries its points from one hit to the next, so the order of the adds
 * matters. The last two tests need no recorder: one compares frames under two cameras, the other
 * turns triangle lists into index ranges.
 */
#include "tests/editors/paint/pickmeshes.h"
#include "tests/editors/paint/recordingtargets.h"

#include "editors/paint/strokerecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace ZorvaTest;

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// By default the hit lies in the plane z = 0 and faces +Z, so a UV test can use x and y as texture
// coordinates and a mesh test gets a known normal.
MeshPicker::Hit hitAt(float x, float y, float z = 0, Vec3 normal = {0, 0, 1}) {
  MeshPicker::Hit h;
  h.position = Vec3{x, y, z};
  h.normal   = normal;
  h.hit      = true;
  return h;
}

// Presses in its constructor with default brush settings and texture set 0, so points can be added
// at once. The same uv flag goes to the press and to each add, which keeps the two from
// disagreeing about the stroke's space.
struct Recorder {
    StrokeRecorder recorder;
    bool           uv          = true;
    bool           directional = false;

    explicit Recorder(bool uv = true, bool directional = false) : uv(uv), directional(directional) {
      recorder.press(BrushSettings(), 0, uv);
    }
    // The result tells whether the point changed the stroke; a dropped repeat gives false.
    bool add(RecordingTargets& t, const MeshPicker::Hit& h, bool replace = false, bool force = false) {
      return recorder.addPoint(h, uv, replace, force, directional, FrameAxes::fixed(), t);
    }
    const Paint::Stroke& stroke() const { return recorder.stroke(); }
};

}

TEST(StrokeRecorder, PressCopiesTheBrushWithTheAngleInRadians) {
  BrushSettings b;
  b.tool       = BrushSettings::Eraser;
  b.angle      = 90;
  b.size       = 40;
  b.brushImage = 7;
  // Slot 2 rather than 0, so that copying only the first slot would be noticed.
  b.colors[2]  = Vec4{0.1f, 0.2f, 0.3f, 0.4f};
  b.enables[2] = 1;
  StrokeRecorder r;
  r.press(b, 3, true);
  const auto& s = r.stroke();
  EXPECT_EQ(s.format, Paint::Stroke::CurrentFormat);
  // The literal pins the number itself: raising CurrentFormat alone satisfies the line above but
  // fails here.
  EXPECT_EQ(s.format, 5);
  EXPECT_EQ(s.seed, 0u);
  EXPECT_EQ(s.textureSet, 3u);
  EXPECT_EQ(s.uvSpace, 1);
  EXPECT_EQ(s.eraser, 1);
  EXPECT_FLOAT_EQ(s.unit, 1.f / 1024);
  EXPECT_FLOAT_EQ(s.angle, Pi / 2);
  EXPECT_FLOAT_EQ(s.size, 40);
  EXPECT_EQ(s.brushImage, 7u);
  EXPECT_EQ(s.colors[2], b.colors[2]);
  EXPECT_EQ(s.enables[2], 1);

  // The same recorder is pressed again, so the eraser and UV flags of the first press must be
  // overwritten, not merely set when true.
  b.tool = BrushSettings::Brush;
  r.press(b, 1, false);
  EXPECT_EQ(r.stroke().eraser, 0);
  EXPECT_EQ(r.stroke().uvSpace, 0);
}

TEST(StrokeRecorder, RepeatsAreDroppedUnlessForced) {
  RecordingTargets t(1);
  Recorder         r;
  EXPECT_TRUE(r.add(t, hitAt(0.5f, 0.5f)));
  EXPECT_FALSE(r.add(t, hitAt(0.5f, 0.5f)));
  EXPECT_EQ(r.stroke().points.size(), 1u);
  // One draw for two adds: the dropped repeat asked nothing of the target.
  EXPECT_EQ(t.take(), (std::vector<DrawCall>{{0, 0, true}}));
  EXPECT_TRUE(r.add(t, hitAt(0.5f, 0.5f), false, true));
  EXPECT_EQ(r.stroke().points.size(), 2u);
  EXPECT_EQ(t.take(), (std::vector<DrawCall>{{0, 1, true}}));
}

TEST(StrokeRecorder, DrawsOnlyTheNewSegmentOnEveryTile) {
  RecordingTargets t(4);
  Recorder         r;
  for(int i = 0; i < 3; ++i)
    r.add(t, hitAt(0.1f * float(i), 0.5f));
  // Each point draws once per tile and starts at its own index: 0, 1, then 2. The first two points
  // find the tiles freshly cleared, while the third draws on top of what is there, so a clear at
  // that step would lose the earlier segment.
  EXPECT_EQ(t.take(), (std::vector<DrawCall>{{0, 0, true},
                                             {1, 0, true},
                                             {2, 0, true},
                                             {3, 0, true},
                                             {0, 1, true},
                                             {1, 1, true},
                                             {2, 1, true},
                                             {3, 1, true},
                                             {0, 2, false},
                                             {1, 2, false},
                                             {2, 2, false},
                                             {3, 2, false}}));
  EXPECT_EQ(r.stroke().normals.size(), 0u) << "UV strokes carry no normals";
}

TEST(StrokeRecorder, LineModeReplacesTheLastPointAndRedrawsFromScratch) {
  RecordingTargets t(2);
  Recorder         r(true, true);
  r.add(t, hitAt(0.1f, 0.5f));
  r.add(t, hitAt(0.2f, 0.5f));
  // Force wins over replace here: the point is appended as the third, and (0.2, 0.5) stays as the
  // start of the segment that the loop below keeps moving.
  r.add(t, hitAt(0.3f, 0.5f), true, true); // the modifier went down: the point is fixed
  // Drops the draws of the set-up, so that each pass of the loop sees only its own.
  t.take();
  for(float y : {0.6f, 0.7f, 0.2f}) {
    EXPECT_TRUE(r.add(t, hitAt(0.4f, y), true));
    const auto& s = r.stroke();
    ASSERT_EQ(s.points.size(), 3u);
    EXPECT_EQ(s.points[2], (Vec3{0.4f, y, 0}));
    // A moved end point invalidates what was already drawn, so both tiles are cleared and the
    // stroke is drawn again from point 0.
    EXPECT_EQ(t.take(), (std::vector<DrawCall>{{0, 0, true}, {1, 0, true}})) << y;
    EXPECT_EQ(s.angles[1], s.angles[2]) << "a straight segment keeps one angle";
    // The segment runs from (0.2, 0.5) to (0.4, y). For y = 0.6 the angle is Pi/2 - atan2(0.1,
    // 0.2), about 1.107; for y = 0.2 it is Pi/2 - atan2(-0.3, 0.2), about 2.554.
    EXPECT_FLOAT_EQ(s.angles[2], Pi / 2 - std::atan2(y - 0.5f, 0.4f - 0.2f));
  }
}

TEST(StrokeRecorder, AnglesFollowTheBrushAndTheSpace) {
  struct Case {
      std::string        name;
      bool               uv;
      bool               directional;
      std::vector<Vec3>  points;
      std::vector<float> angles;
  };
  // A directional angle is Pi/2 - atan2(dy, dx): to the right gives Pi/2, growing y gives 0, to
  // the left gives Pi/2 - Pi = -Pi/2. The first point has no direction when it is added, so it
  // ends up with the angle of the segment that follows it.
  const std::vector<Case> cases = {
      {"directional, UV, to the right", true, true, {{0.1f, 0.5f, 0}, {0.2f, 0.5f, 0}}, {Pi / 2, Pi / 2}},
      {"directional, UV, downwards", true, true, {{0.1f, 0.5f, 0}, {0.1f, 0.6f, 0}}, {0, 0}},
      {"directional, UV, to the left", true, true, {{0.2f, 0.5f, 0}, {0.1f, 0.5f, 0}}, {-Pi / 2, -Pi / 2}},
      {"plain, UV", true, false, {{0.1f, 0.5f, 0}, {0.2f, 0.5f, 0}, {0.2f, 0.7f, 0}}, {Pi, Pi, Pi}},
      // On the mesh, facing +Z: the fixed frame's tangent is -Y and its bitangent -X.
      {"directional, mesh, along +X", false, true, {{0, 0, 0}, {1, 0, 0}}, {Pi / 2, Pi / 2}},
      {"directional, mesh, along +Y", false, true, {{0, 0, 0}, {0, 1, 0}}, {0, 0}},
      // The view's axes are the fixed ones here, so the view-aligned angle is 0.
      {"plain, mesh", false, false, {{0, 0, 0}, {1, 0, 0}}, {0, 0}},
  };
  for(const auto& c : cases) {
    RecordingTargets t(1);
    Recorder         r(c.uv, c.directional);
    for(const auto& p : c.points)
      r.add(t, hitAt(p.x, p.y, p.z));
    // Stops the test on a wrong count, because the loop below indexes both lists with one counter.
    ASSERT_EQ(r.stroke().angles.size(), c.angles.size()) << c.name;
    for(size_t i = 0; i < c.angles.size(); ++i)
      EXPECT_NEAR(r.stroke().angles[i], c.angles[i], 1e-6) << c.name << " point " << i;
    EXPECT_EQ(r.stroke().normals.size(), c.uv ? 0u : c.points.size()) << c.name;
  }
}

TEST(StrokeRecorder, ClearingThePointsLeavesTheTargetsToTheNextStroke) {
  RecordingTargets t(3);
  Recorder         r(false);
  r.add(t, hitAt(0, 0));
  r.add(t, hitAt(1, 0));
  // The two adds above have already cleared tiles; from here on the counter shows only what
  // clearPoints and the next stroke ask for.
  t.clears = 0;
  r.recorder.clearPoints();
  EXPECT_EQ(t.clears, 0u) << "the ended stroke stays shown from its targets";
  EXPECT_TRUE(r.stroke().points.empty());
  EXPECT_TRUE(r.stroke().normals.empty());
  EXPECT_TRUE(r.stroke().angles.empty());
  EXPECT_EQ(r.stroke().textureSet, 0u) << "the settings stay until the next press";
  // The next stroke starts from scratch: its first point clears every tile.
  t.take();
  // No press comes in between: after clearPoints the recorder takes points again with the settings
  // it kept.
  r.add(t, hitAt(2, 0));
  EXPECT_EQ(t.take().front(), (DrawCall{0, 0, true}));
  EXPECT_EQ(t.clears, 3u);
}

TEST(StrokeRecorder, ViewAlignedFrameTurnsWithTheCamera) {
  const Vec3 n{0, 0, 1};
  EXPECT_NEAR(viewAlignedFrame(n, FrameAxes::fixed()).angle, 0, 1e-6);
  // A camera turned a quarter about the normal.
  Tempest::Matrix4x4 turned;
  turned.rotateOZ(90);
  const FrameAxes view = FrameAxes::ofView(turned);
  // Only the size of the turn is checked, since its sign depends on which way the matrix rotates.
  EXPECT_NEAR(std::fabs(viewAlignedFrame(n, view).angle), Pi / 2, 1e-5);
  // A normal of length 0 gives a frame of zeros, never NaN.
  const TangentFrame zero = viewAlignedFrame(Vec3{}, view);
  EXPECT_EQ(zero.tangent, Vec3{});
  EXPECT_FALSE(std::isnan(zero.angle));
}

TEST(FillRegions, MergeConsecutiveTrianglesOfOneChunkOfTheSet) {
  // Chunks 0 and 1 paint set 0, chunk 2 set 1.
  const Mesh mesh = pickMesh({LooseChunk{{}, 0}, LooseChunk{{}, 0}, LooseChunk{{}, 1}});
  using R         = Paint::Stroke::FillRegion;
  struct Case {
      std::string                    name;
      std::vector<Mesh::TriangleRef> island;
      uint64_t                       set;
      std::vector<R>                 regions;
  };
  // A region is (chunk, first index, index count) with three indices per triangle. Triangles 4 and
  // 5 of chunk 0 become {0, 12, 6}; triangle 6 would continue at index 18, but chunk 1 came in
  // between, so it opens a new region. A triangle of another set is skipped without breaking the
  // run around it. The order of the island is kept, not sorted.
  const std::vector<Case> cases = {
      {"alternating chunks", {{0, 4}, {0, 5}, {1, 0}, {0, 6}}, 0, {{0, 12, 6}, {1, 0, 3}, {0, 18, 3}}},
      {"other set skipped", {{0, 4}, {2, 0}, {0, 5}}, 0, {{0, 12, 6}}},
      {"a gap starts a range", {{1, 0}, {1, 2}}, 0, {{1, 0, 3}, {1, 6, 3}}},
      // Chunk 1's range ends where chunk 0's begins: ranges of two chunks never merge.
      {"touching ranges of two chunks", {{1, 0}, {0, 1}}, 0, {{1, 0, 3}, {0, 3, 3}}},
      {"only other sets", {{2, 0}, {2, 1}}, 0, {}},
      {"chunk past the mesh", {{9, 0}}, 0, {}},
      {"the other set", {{2, 0}, {2, 1}, {0, 0}}, 1, {{2, 0, 6}}},
  };
  for(const auto& c : cases)
    EXPECT_EQ(fillRegions(c.island, mesh, c.set), c.regions) << c.name;
}
