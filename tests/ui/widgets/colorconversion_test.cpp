/*
 * Checks the conversions between RGB and HSV, with hue as a fraction of a full turn, in their
 * float and double forms. Known colours go through the RGB to HSV direction, while the other
 * direction is tested at the edges of the hue range and beyond it. The tests share no state and
 * can run in any order.
 */
#include "ui/widgets/colorconversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RgbHsv {
    float r, g, b;
    float h, s, v;
};

TEST(ColorConversion, RgbToHsvOfPrimariesGreysAndBlack) {
  const RgbHsv cases[] = {
      {1, 0, 0, 0, 1, 1},         {0, 0, 1, 2.f / 3.f, 1, 1},         {1, 0, 1, 5.f / 6.f, 1, 1},
      {0, 1, 0, 1.f / 3.f, 1, 1}, {0.25f, 0.25f, 0.25f, 0, 0, 0.25f}, {0.7f, 0.7f, 0.7f, 0, 0, 0.7f},
      {0, 0, 0, 0, 0, 0},
  };
  for(const auto& c : cases) {
    // No expected value is negative, so an output left unwritten fails.
    float h = -1, s = -1, v = -1;
    rgbToHsv(c.r, c.g, c.b, h, s, v);
    EXPECT_FLOAT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_FLOAT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_FLOAT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(ColorConversion, HueOneIsHueZeroAndNoSaturationIsGrey) {
  float r0, g0, b0, r1, g1, b1;
  hsvToRgb(0, 0.8f, 0.9f, r0, g0, b0);
  hsvToRgb(1, 0.8f, 0.9f, r1, g1, b1);
  EXPECT_EQ(r0, r1);
  EXPECT_EQ(g0, g1);
  EXPECT_EQ(b0, b1);

  float r, g, b;
  hsvToRgb(0.37f, 0, 0.6f, r, g, b);
  EXPECT_EQ(r, 0.6f);
  EXPECT_EQ(g, 0.6f);
  EXPECT_EQ(b, 0.6f);
}

TEST(ColorConversion, ANegativeSectorUsesTheLastSectorsFormula) {
  // h = -0.25: t = -1.5, sector -1, f = -0.5: (v, p, q) with q = (1 + 0.5 s) v.
  double r, g, b;
  // Here p = (1 - 0.5) * 0.8 = 0.4 and q = 1.25 * 0.8 = 1, so blue exceeds v.
  hsvToRgbD(-0.25, 0.5, 0.8, r, g, b);
  EXPECT_DOUBLE_EQ(r, 0.8);
  EXPECT_DOUBLE_EQ(g, 0.4);
  EXPECT_DOUBLE_EQ(b, (1 + 0.5 * 0.5) * 0.8);
}

TEST(ColorConversion, FloatFormsRoundTheDoubleResult) {
  const float h = 0.123456789f, s = 0.7f, v = 0.9f;
  double      dr, dg, db;
  hsvToRgbD(h, s, v, dr, dg, db);
  float r, g, b;
  hsvToRgb(h, s, v, r, g, b);
  EXPECT_EQ(r, float(dr));
  EXPECT_EQ(g, float(dg));
  EXPECT_EQ(b, float(db));

  double dh, ds, dv;
  // The f suffixes matter: 0.3 as a double differs from 0.3f widened, and the exact comparisons
  // below need identical inputs.
  rgbToHsvD(0.3f, 0.6f, 0.1f, dh, ds, dv);
  float fh, fs, fv;
  rgbToHsv(0.3f, 0.6f, 0.1f, fh, fs, fv);
  EXPECT_EQ(fh, float(dh));
  EXPECT_EQ(fs, float(ds));
  EXPECT_EQ(fv, float(dv));
}

TEST(ColorConversion, HuesThatNoSectorHoldsStayDefined) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for(float h : {nan, inf, -inf, 1e30f, -1e30f, 6.5f}) {
    // -1 lies below the accepted range, so an unwritten channel fails too.
    float r = -1, g = -1, b = -1;
    hsvToRgb(h, 0.5f, 0.8f, r, g, b);
    for(float c : {r, g, b}) {
      EXPECT_TRUE(std::isfinite(c)) << h;
      EXPECT_GE(c, 0.f) << h;
      EXPECT_LE(c, 0.8f) << h;
    }
  }
}

}
