// Dab placement of recorded strokes: where dabs fall along the path, how the seed jitters
// them, and which strokes draw nothing.

#include "paint/mesh.h"
#include "paint/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// A UV stroke with a unit of 1 and spacing 1: dabs every 1.0 along the path.
Paint::Stroke uvStroke(std::vector<Vec3> points) {
  Paint::Stroke s;
  s.uvSpace = 1;
  s.unit    = 1.f;
  s.size    = 2.f;
  s.spacing = 1.f;
  s.points  = std::move(points);
  return s;
}

TEST(StrokeDabs, Defaults) {
  const Paint::Stroke s;
  EXPECT_EQ(s.format, 5);
  EXPECT_EQ(s.unit, 0.0009765625f);
  EXPECT_EQ(s.opacity, 1.f);
  EXPECT_EQ(s.flow, 1.f);
  EXPECT_EQ(s.maskValue, 1.f);
  EXPECT_EQ(s.size, 0.f);
  EXPECT_EQ(s.enables[0], 0);
  EXPECT_EQ(s.colors[0], Vec4{});
}

TEST(StrokeDabs, PlacementAlongThePath) {
  struct Case {
      const char*        what;
      std::vector<Vec3>  points;
      std::vector<float> dabsAtX; // x of each dab (the paths run along x)
  };
  const Case cases[] = {
      {"no points", {}, {}},
      {"a single point", {{0.5f, 0, 0}}, {0.5f}},
      {"2.5 steps long: dabs at 0 and 1", {{0, 0, 0}, {2.5f, 0, 0}}, {0, 1}},
      {"closer than a step", {{0, 0, 0}, {0.9f, 0, 0}}, {}},
      {"a repeated point adds nothing", {{0, 0, 0}, {0, 0, 0}, {2.5f, 0, 0}, {2.5f, 0, 0}}, {0, 1}},
      {"dabs continue across segments", {{0, 0, 0}, {0.7f, 0, 0}, {1.2f, 0, 0}, {3.1f, 0, 0}}, {0, 1, 2}},
      {"exactly two steps: no dab at the end", {{0, 0, 0}, {2, 0, 0}}, {0, 1}},
  };
  for(const auto& c : cases) {
    const auto dabs = uvStroke(c.points).dabs(Bounds{});
    ASSERT_EQ(dabs.size(), c.dabsAtX.size()) << c.what;
    for(size_t i = 0; i < dabs.size(); ++i) {
      EXPECT_NEAR(dabs[i].position.x, c.dabsAtX[i], 1e-5f) << c.what << " dab " << i;
      EXPECT_EQ(dabs[i].size, 2.f) << c.what;
      EXPECT_EQ(dabs[i].flow, 1.f) << c.what;
    }
  }
}

TEST(StrokeDabs, EachDabNamesTheSegmentThatPlacedIt) {
  std::vector<uint32_t> segments;
  uvStroke({{0, 0, 0}, {0.7f, 0, 0}, {1.2f, 0, 0}, {3.1f, 0, 0}}).dabs(Bounds{}, &segments);
  EXPECT_EQ(segments, (std::vector<uint32_t>{2, 3, 3})) << "dab 0 waits for the path to reach one step";
  uvStroke({{0.5f, 0, 0}}).dabs(Bounds{}, &segments);
  EXPECT_EQ(segments, (std::vector<uint32_t>{0}));
}

TEST(StrokeDabs, NothingToDraw) {
  struct Case {
      const char* what;
      float       unit, spacing;
      uint8_t     uvSpace;
      Bounds      bounds;
  };
  const Case cases[] = {
      {"spacing 0", 1, 0, 1, {}},
      {"unit 0", 0, 1, 1, {}},
      {"on a mesh without extent", 1, 1, 0, {}},
      {"unit and spacing both negative", -1, -1, 1, {}},
  };
  for(const auto& c : cases) {
    auto s    = uvStroke({{0, 0, 0}, {5, 0, 0}});
    s.unit    = c.unit;
    s.spacing = c.spacing;
    s.uvSpace = c.uvSpace;
    EXPECT_TRUE(s.dabs(c.bounds).empty()) << c.what;
  }
}

TEST(StrokeDabs, MeshStrokesScaleByTheLargestExtent) {
  auto s    = uvStroke({{0, 0, 0}, {0, 5, 0}});
  s.uvSpace = 0;
  s.unit    = 0.25f;
  s.normals = {{0, 0, 1}, {0, 1, 0}};
  // Largest extent 8: unit length 2, step 2, dab size 4; dabs at 0 and 2 of 5.
  const auto dabs = s.dabs(Bounds{{0, 0, 0}, {8, 1, 3}});
  ASSERT_EQ(dabs.size(), 2u);
  EXPECT_EQ(dabs[1].position, (Vec3{0, 2, 0}));
  EXPECT_EQ(dabs[1].size, 4.f);
  EXPECT_NEAR(dabs[1].normal.y, 0.4f, 1e-6f);
  EXPECT_NEAR(dabs[1].normal.z, 0.6f, 1e-6f);

  // In UV space normals are zero even when recorded.
  s.uvSpace = 1;
  for(const auto& d : s.dabs(Bounds{}))
    EXPECT_EQ(d.normal, Vec3{});
}

TEST(StrokeDabs, JitterComesFromTheSeed) {
  auto s        = uvStroke({{0, 0, 0}, {3.5f, 0, 0}});
  s.seed        = 1234;
  s.sizeJitter  = 0.5f;
  s.flowJitter  = 2.f; // behaves as 1
  s.angleJitter = 0.25f;
  s.angle       = 0.1f;
  s.flow        = 0.8f;

  std::mt19937 rng(1234);
  const auto   dabs = s.dabs(Bounds{});
  ASSERT_EQ(dabs.size(), 3u);
  for(const auto& d : dabs) {
    const float r0 = float(double(rng()) / 4294967296.0);
    const float r1 = float(double(rng()) / 4294967296.0);
    const float r2 = float(double(rng()) / 4294967296.0);
    rng.discard(5);
    EXPECT_FLOAT_EQ(d.size, 2.f * (1.f - 0.5f * r0));
    EXPECT_FLOAT_EQ(d.angle, 0.1f + ((1.f - r1) * 2.f - 1.f) * Pi * 0.25f);
    EXPECT_FLOAT_EQ(d.flow, 0.8f * (1.f - r2));
  }
  // Drawing again gives the same dabs.
  const auto again = s.dabs(Bounds{});
  for(size_t i = 0; i < dabs.size(); ++i) {
    EXPECT_EQ(again[i].size, dabs[i].size);
    EXPECT_EQ(again[i].angle, dabs[i].angle);
  }
}

TEST(StrokeDabs, RecordedAnglesTurnTheDabs) {
  auto s = uvStroke({{0, 0, 0}, {2, 0, 0}});
  // From just below pi to just above -pi: the short way round, through pi.
  s.angles        = {Pi - 0.1f, -Pi + 0.1f};
  const auto dabs = s.dabs(Bounds{});
  ASSERT_EQ(dabs.size(), 2u);
  EXPECT_NEAR(dabs[0].angle, Pi - 0.1f, 1e-5f);
  EXPECT_NEAR(dabs[1].angle, Pi, 1e-5f); // halfway, 0.1 further

  // From 3.0 to -3.0: through pi (a turn of about 0.28), not back through 0.
  auto wrap    = uvStroke({{0, 0, 0}, {2.5f, 0, 0}});
  wrap.angles  = {3.f, -3.f};
  const auto w = wrap.dabs(Bounds{});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w[1].angle, 3.f + (2 * Pi - 6.f) / 2.5f, 1e-5f);

  auto single   = uvStroke({{1, 1, 0}});
  single.angles = {0.5f};
  single.angle  = 0.25f;
  ASSERT_EQ(single.dabs(Bounds{}).size(), 1u);
  EXPECT_FLOAT_EQ(single.dabs(Bounds{})[0].angle, 0.75f);
}

}
