#include "platform/gfx/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

using Tempest::Matrix4x4;

namespace {

void expectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance) {
  for(int i = 0; i < 16; ++i)
    EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

}

TEST(Matrix4x4, TranslationLivesInElements12To14AndPostMultiplies) {
  Matrix4x4 m;
  m.translate(1, 2, 3);
  EXPECT_EQ(m[12], 1.f);
  EXPECT_EQ(m[13], 2.f);
  EXPECT_EQ(m[14], 3.f);

  // Scale after translate: the point is scaled first, then moved.
  m.scale(2);
  const auto p = m.project(1, 1, 1);
  EXPECT_FLOAT_EQ(p[0], 3);
  EXPECT_FLOAT_EQ(p[1], 4);
  EXPECT_FLOAT_EQ(p[2], 5);
}

TEST(Matrix4x4, RotationsTurnCounterClockwiseAboutTheirAxis) {
  struct Case {
      const char* name;
      void (Matrix4x4::*rotate)(float);
      std::array<float, 3> axis, in, out;
  };
  const Case cases[] = {
      {"X", &Matrix4x4::rotateOX, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"Y", &Matrix4x4::rotateOY, {0, 2, 0}, {0, 0, 1}, {1, 0, 0}},
      {"Z", &Matrix4x4::rotateOZ, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}},
  };
  for(const auto& c : cases) {
    Matrix4x4 m;
    (m.*c.rotate)(90);
    const auto p = m.project(c.in);
    for(int i = 0; i < 3; ++i)
      EXPECT_NEAR(p[i], c.out[i], 1e-6) << c.name;
    Matrix4x4 general;
    general.rotate(90, c.axis[0], c.axis[1], c.axis[2]);
    expectNear(general, m, 1e-6f);
  }
}

TEST(Matrix4x4, PerspectiveMapsNearToZeroAndFarToOneLookingAlongZ) {
  const Matrix4x4 p = Matrix4x4::perspectiveMatrix(45, 1.5f, 0.1f, 100.f);
  EXPECT_NEAR(p.project(0, 0, 0.1f)[2], 0.f, 1e-6);
  EXPECT_NEAR(p.project(0, 0, 100.f)[2], 1.f, 1e-6);
  EXPECT_NEAR(p.project(0, 0, 4.f)[2], 100.f / 99.9f * (1 - 0.1f / 4), 1e-5);
  // w is the distance along +Z; y is not flipped (clip y points down, as Vulkan's does).
  const auto w = p.project(0, 1, 4, 1);
  EXPECT_FLOAT_EQ(w[3], 4.f);
  EXPECT_GT(w[1], 0.f);
  // The vertical field of view: a point at the top edge of a 45-degree cone lands on y = 1.
  EXPECT_NEAR(p.project(0, std::tan(22.5f * 3.14159265f / 180), 1)[1], 1.f, 1e-5);
  EXPECT_NEAR(p.project(std::tan(22.5f * 3.14159265f / 180) * 1.5f, 0, 1)[0], 1.f, 1e-5);
}

TEST(Matrix4x4, ProjectOfAFourVectorDoesNotDivide) {
  Matrix4x4  m = Matrix4x4::perspectiveMatrix(90, 1, 1, 10);
  const auto v = m.project(2, 2, 5, 1);
  EXPECT_FLOAT_EQ(v[3], 5.f);
  EXPECT_FLOAT_EQ(v[0], 2.f);
  const auto p = m.project(2, 2, 5);
  EXPECT_FLOAT_EQ(p[0], 0.4f);
}

TEST(Matrix4x4, InverseTimesMatrixIsTheIdentity) {
  Matrix4x4 m = Matrix4x4::perspectiveMatrix(45, 16.f / 9, 0.1f, 100);
  m.translate(0, 0, 4);
  m.rotateOX(105);
  m.rotateOZ(15);
  m.scale(1.4f);
  m.translate(0.3f, -2, 0.5f);
  Matrix4x4 inv = m.inverted();
  inv.mul(m);
  expectNear(inv, Matrix4x4(), 1e-5f);

  Matrix4x4 singular = Matrix4x4::zero();
  singular.inverse();
  expectNear(singular, Matrix4x4::zero(), 0);
}

// The default orbit camera (turned 15 degrees about Z, then 105 about X, pushed 4 along Z):
// a point above a Z-up box's centre lands higher on screen (smaller y, since y points down)
// and the box stays in front of the camera.
TEST(Matrix4x4, ZUpBoxIsUprightUnderTheDefaultCamera) {
  Matrix4x4 vp = Matrix4x4::perspectiveMatrix(45, 1, 0.1f, 100);
  vp.translate(0, 0, 4);
  vp.rotateOX(105);
  vp.rotateOZ(15);
  const auto top    = vp.project(0, 0, 1);
  const auto bottom = vp.project(0, 0, -1);
  EXPECT_LT(top[1], bottom[1]);
  for(const auto& p : {top, bottom}) {
    EXPECT_GT(p[2], 0.f);
    EXPECT_LT(p[2], 1.f);
  }
}
