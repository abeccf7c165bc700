/*
 * Checks the vector and colour editors and the picture of the colour wheel. A VecWidget is driven
 * through its components, whose edits it gathers into one Vec4 report; a ColorWidget is driven by
 * clicks on its wheel, which give one report for the press and a final one for the release.
 * Setting a value from code is expected to be silent in both. The last test needs no window and
 * reads the wheel's pixels directly.
 */
#include "headless.h"

#include "platform/image/pixmap.h"
#include "ui/widgets/colorwidget.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/vecwidget.h"
#include "ui/widgets/widgetheader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;

namespace {

class VectorWidgets : public ::testing::Test {
  protected:
    Headless                 ui;
    std::vector<std::string> log;
};

// ---- vectors ----

TEST_F(VectorWidgets, VecSwatchNeedsThreeFloatComponentsInTheUnitRange) {
  auto& two = ui.place(new VecWidget("Offset", 2));
  two.setRange(0, 1);
  EXPECT_FALSE(two.showsSwatch());

  auto& three = ui.place(new VecWidget("Tint", 3));
  three.setRange(0, 1);
  EXPECT_TRUE(three.showsSwatch());
  // A single component outside the unit range is enough to lose the swatch, even though the value
  // set next would make a valid colour.
  three.component(1)->setRange(0, 2);
  three.setValue(Vec3{0.1f, 0.2f, 0.3f});
  EXPECT_FALSE(three.showsSwatch());
  // Puts the range back first, so the failure that follows can come from the integer mode alone.
  three.setRange(0, 1);
  three.setFloatingPoint(false);
  EXPECT_FALSE(three.showsSwatch());
}

TEST_F(VectorWidgets, VecRangeFormsTreatReversedBoundsDifferently) {
  auto& v = ui.place(new VecWidget("Scale", 4));
  // The vector form orders each pair by itself: 5 and 1 become 1 to 5, 1 and 0 become 0 to 1, and
  // 0 to 2 stays as it is.
  v.setRange(Vec4{5, 0, 3, 1}, Vec4{1, 2, 3, 0});
  EXPECT_EQ(v.component(0)->range(), (std::pair<float, float>(1.f, 5.f)));
  EXPECT_EQ(v.component(1)->range(), (std::pair<float, float>(0.f, 2.f)));
  EXPECT_EQ(v.component(3)->range(), (std::pair<float, float>(0.f, 1.f)));

  // The float form passes the bounds on as given; the slider orders them itself.
  v.setRange(5, 1);
  for(int i = 0; i < 4; ++i)
    EXPECT_EQ(v.component(i)->range(), (std::pair<float, float>(1.f, 5.f))) << i;
}

TEST_F(VectorWidgets, VecComponentCountHidesAndShowsComponents) {
  auto&     v          = ui.place(new VecWidget("Offset", 4));
  const int fullHeight = v.sizeHint().h;
  int       resizes    = 0;
  v.onResize.connect([&] { ++resizes; });
  v.setComponentCount(2);
  EXPECT_TRUE(v.component(1)->isVisible());
  EXPECT_FALSE(v.component(2)->isVisible());
  EXPECT_FALSE(v.component(3)->isVisible());
  EXPECT_LT(v.sizeHint().h, fullHeight);
  v.setComponentCount(4);
  EXPECT_TRUE(v.component(3)->isVisible());
  EXPECT_EQ(v.sizeHint().h, fullHeight);
  v.setCollapsed(true);
  v.setComponentCount(2);
  v.setComponentCount(4);
  // While collapsed, a larger count must not bring components back into view.
  EXPECT_FALSE(v.component(3)->isVisible());
  // Two count changes, the collapse and two more count changes: each reports a resize, also while
  // collapsed.
  EXPECT_EQ(resizes, 5);

  auto& small = ui.place(new VecWidget("Pair", 2));
  // The count can hide and show what the constructor made but adds nothing: a widget built with 2
  // has no component at index 2.
  small.setComponentCount(4);
  EXPECT_EQ(small.component(2), nullptr);
}

TEST_F(VectorWidgets, VecReportsComponentEditsOnlyAndKeepsAbsentComponents) {
  auto&                              v = ui.place(new VecWidget("Offset", 2));
  std::vector<std::pair<Vec4, bool>> seen;
  v.onValueChanged.connect([&](const Vec4& x, bool f) { seen.emplace_back(x, f); });
  v.setValue(Vec4{1, 2, 3, 4});
  EXPECT_TRUE(seen.empty());
  // Raises the signal without storing the 7. The report still says 2, because it is put together
  // from what the components hold and not from the signal's argument. Components 3 and 4 do not
  // exist here, yet their numbers are kept from setValue.
  v.component(1)->onEdited(7, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, (Vec4{1, 2, 3, 4}));
  v.component(1)->setValue(7);
  v.component(1)->onEdited(7, true);
  EXPECT_EQ(seen.back().first, (Vec4{1, 7, 3, 4}));
  EXPECT_TRUE(seen.back().second);
}

// ---- colours ----

TEST_F(VectorWidgets, WheelPressOutsideTheDiscGivesSaturationAboveOne) {
  auto& c     = ui.place(new ColorWidget("Tint"), 0, 0, 400, 120);
  auto& wheel = c.wheel();
  ASSERT_GE(wheel.w(), 2);
  std::vector<Vec4> seen;
  c.onValueChanged.connect([&](const Vec4& v, bool) { seen.push_back(v); });
  // The corner is farther from the centre than the rim, and the saturation is expected to grow
  // past 1 instead of being cut off.
  ui.click(wheel, Point{0, 0});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GT(c.wheel().saturation(), 1.f);
  EXPECT_EQ(seen[0].w, 0.f);
}

TEST_F(VectorWidgets, BlackThenAWheelPressUsesFullValue) {
  auto& c = ui.place(new ColorWidget("Tint"), 0, 0, 400, 120);
  c.setValue(Vec3{0, 0, 0});
  EXPECT_EQ(c.wheel().value(), 0.f);
  std::vector<std::pair<Vec4, bool>> seen;
  c.onValueChanged.connect([&](const Vec4& v, bool f) { seen.emplace_back(v, f); });
  auto& wheel = c.wheel();
  // Black has value 0, which would turn any hue picked on the wheel into black again, so the press
  // raises it to 1. One pixel below the centre is enough to give the pointer a direction.
  ui.click(wheel, Point{wheel.w() / 2, wheel.h() / 2 + 1});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].second);
  EXPECT_TRUE(seen[1].second);
  EXPECT_EQ(c.wheel().value(), 1.f);
  const Vec3 now = c.value();
  // In HSV the value is the largest of the three channels, so full value shows as a 1 in one of
  // them.
  EXPECT_EQ(std::max({now.x, now.y, now.z}), 1.f);
}

TEST_F(VectorWidgets, ATinyWheelIgnoresThePointer) {
  auto& c     = ui.place(new ColorWidget("Tint"), 0, 0, 400, 120);
  auto& wheel = c.wheel();
  // The wheel has a minimum size of its own, so that is lowered before the geometry asks for a
  // single pixel.
  wheel.setMinimumSize(1, 1);
  wheel.setGeometry(wheel.x(), wheel.y(), 1, 1);
  int seen = 0;
  c.onValueChanged.connect([&](const Vec4&, bool) { ++seen; });
  ui.click(wheel, Point{0, 0});
  EXPECT_EQ(seen, 0);
  EXPECT_FALSE(wheel.hasWheel());
}

TEST_F(VectorWidgets, ColourFieldsAreCaptionedAndSetterIsSilent) {
  auto& c    = ui.place(new ColorWidget("Tint"), 0, 0, 400, 120);
  int   seen = 0;
  c.onValueChanged.connect([&](const Vec4&, bool) { ++seen; });
  c.setValue(Vec3{1, 0, 0});
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(c.value().x, 1.f);
  EXPECT_EQ(c.wheel().saturation(), 1.f);
  EXPECT_EQ(c.fields().component(3), nullptr);
  // The wheel is as wide as the editor is high between its margins, which keeps it square beside
  // the fields.
  EXPECT_EQ(c.wheel().minSize().w, c.sizeHint().h - c.margins().top - c.margins().bottom);
}

TEST_F(VectorWidgets, ColoursWithoutAValueKeepTheIndicatorDefined) {
  auto&       c   = ui.place(new ColorWidget("Tint"), 0, 0, 400, 120);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN, extreme and infinite channels give no usable hue or saturation, and turning such a float
  // into a pixel position is undefined. The indicator may leave the disc, but by no more than one
  // wheel size on each side.
  for(const Vec3& v : {Vec3{nan, 0, 0}, Vec3{1e30f, -1e30f, 0}, Vec3{std::numeric_limits<float>::infinity(), 0, 0}}) {
    c.setValue(v);
    const Point p = c.wheel().indicator();
    const int   w = c.wheel().w(), h = c.wheel().h();
    EXPECT_TRUE(p.x >= -w && p.x <= 2 * w && p.y >= -h && p.y <= 2 * h) << p.x << "," << p.y;
  }
}

TEST(ColorWheel, PixelsFollowHueAroundAndSaturationOutwards) {
  // An odd size gives the disc a true centre pixel, 32, with 32 pixels on either side.
  const auto pm = colorWheelPixmap(65, 65);
  auto       px = [&](int x, int y) {
    // Four bytes per pixel in the order red, green, blue, alpha, with rows packed at 65 x 4 bytes.
    const auto* d = static_cast<const uint8_t*>(pm.data()) + (size_t(y) * 65 + size_t(x)) * 4;
    return std::array<int, 4>{d[0], d[1], d[2], d[3]};
  };
  EXPECT_EQ(px(0, 0)[3], 0);
  // Saturation is 0 at the centre, so the pixel is white whatever hue its angle would give.
  EXPECT_EQ(px(32, 32), (std::array<int, 4>{255, 255, 255, 255}));
  // Straight down from the centre: atan2(0, 1) = 0, hue 0.5, cyan at the rim.
  EXPECT_EQ(px(32, 64), (std::array<int, 4>{0, 255, 255, 255}));
  // Straight up: hue 1 (red).
  EXPECT_EQ(px(32, 0), (std::array<int, 4>{255, 0, 0, 255}));
}

}
