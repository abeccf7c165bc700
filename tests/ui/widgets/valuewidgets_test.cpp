/*
 * Checks how the integer, type and angle editors convert, limit and report their values. Most
 * tests raise the inner field's or combo box's signal directly, as if the user had edited it; the
 * others send keys and pointer events through the window. The editor turns the input into its own
 * value and raises onValueChanged and onEdited, whose handlers write to a log. Comparing that log
 * checks the order of the signals and the final flag as well as the numbers.
 */
#include "headless.h"
#include "tests/platform/ui/uifixture.h"

#include "designer/type.h"
#include "platform/ui/combobox.h"
#include "ui/widgets/intwidget.h"
#include "ui/widgets/numberedit.h"
#include "ui/widgets/rotationwidget.h"
#include "ui/widgets/typewidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;

namespace {

// GoogleTest builds a new fixture for each test, so the window starts empty and the log holds
// nothing from an earlier test. Handlers capture the log by reference.
class ValueWidgets : public ::testing::Test {
  protected:
    Headless                 ui;
    std::vector<std::string> log;
};

// ---- integers ----

TEST_F(ValueWidgets, IntWidgetTruncatesTowardZero) {
  auto& w = ui.place(new IntWidget("Count"));
  w.onEdited.connect([&](int32_t v, bool f) { log.push_back("edited " + std::to_string(v) + (f ? " final" : "")); });
  // The negative number tells truncation from rounding down: -2.9 has to give -2, where floor
  // would give -3.
  for(double typed : {2.9, -2.9}) {
    w.field().onValueChanged(typed, false);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"edited 2", "edited -2"}));
  w.field().setValue(-2.9);
  EXPECT_EQ(w.value(), -2);
}

TEST_F(ValueWidgets, IntWidgetReportsTypingThenTheFinalEditOnFocusLoss) {
  auto& w = ui.place(new IntWidget("Count"), 0, 0, 300, 27);
  w.setValue(0);
  w.onEdited.connect([&](int32_t v, bool f) { log.push_back("edited " + std::to_string(v) + (f ? " final" : "")); });
  w.onValueChanged.connect([&](int32_t v) { log.push_back("value " + std::to_string(v)); });
  w.field().setFocus(true);
  // The cursor goes to the end because the field already holds 0: a 5 typed behind it still reads
  // as 5, typed in front it would read as 50.
  w.field().setCursorPosition(w.field().text().size());
  ui.window.keyDown(Event::K_5, "5");
  w.field().setFocus(false);
  // Losing the focus repeats the edit as final although the number is the same, and the value
  // signal follows each edit. Code that listens to both must expect the repeat.
  EXPECT_EQ(log, (std::vector<std::string>{"edited 5", "value 5", "edited 5 final", "value 5"}));
}

TEST_F(ValueWidgets, IntWidgetTypingBackToTheStoredValueReportsNothing) {
  auto& w = ui.place(new IntWidget("Count"), 0, 0, 300, 27);
  w.onEdited.connect([&](int32_t v, bool f) { log.push_back("edited " + std::to_string(v) + (f ? " final" : "")); });
  // A new widget holds 0. The 5 differs from it and is reported, the 0 that follows matches it
  // again and is not.
  w.field().onValueChanged(5, false);
  w.field().onValueChanged(0, false);
  EXPECT_EQ(log, (std::vector<std::string>{"edited 5"}));
}

TEST_F(ValueWidgets, IntWidgetSetterReportsOnlyChanges) {
  auto& w       = ui.place(new IntWidget("Count"));
  int   changes = 0, edits = 0;
  w.onValueChanged.connect([&](int32_t) { ++changes; });
  w.onEdited.connect([&](int32_t, bool) { ++edits; });
  // The first call repeats the initial 0 and the third repeats 7, so just the second counts as a
  // change. None of them is an edit, since no user was involved.
  w.setValue(0);
  w.setValue(7);
  w.setValue(7);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(edits, 0);
  EXPECT_EQ(w.value(), 7);
}

// Converting a double outside the range of int32_t, or NaN, is undefined in C++, so the limits
// must be applied before the cast. NaN becomes 0, while 2147483647.9 lies above the maximum and
// still ends on it.
TEST_F(ValueWidgets, FloatToIntegerConversionsAreClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
      double  in;
      int32_t out;
  };
  for(const Case& c :
      {Case{nan, 0}, Case{1e30, std::numeric_limits<int32_t>::max()}, Case{-1e30, std::numeric_limits<int32_t>::min()},
       Case{2147483647.9, 2147483647}, Case{-0.99, 0}})
    EXPECT_EQ(truncateToInt32(c.in), c.out) << c.in;
}

// ---- types ----

TEST_F(ValueWidgets, TypeWidgetListsTheFourteenTypes) {
  auto& w = ui.place(new TypeWidget("Type"));
  ASSERT_EQ(TypeWidget::entries().size(), 14u);
  EXPECT_EQ(w.comboBox().itemsCount(), 14u);
  // The position in the list is also the combo box index, so these checks pin the order: inserting
  // a type before them shifts what a selection means.
  EXPECT_EQ(TypeWidget::entries()[11].type, &Designer::Types::angle);
  EXPECT_EQ(TypeWidget::entries()[13].type, &Designer::Types::colorId);

  std::vector<const Designer::Type*> changed, edited;
  w.onValueChanged.connect([&](const Designer::Type* t) {
    changed.push_back(t);
    log.push_back("value");
  });
  w.onEdited.connect([&](const Designer::Type* t) {
    edited.push_back(t);
    log.push_back("edited");
  });
  // Types are compared by address, so setting the same one twice reports one change. The setter
  // raises no edit.
  w.setType(&Designer::Types::vec3);
  w.setType(&Designer::Types::vec3);
  EXPECT_EQ(w.type(), &Designer::Types::vec3);
  EXPECT_EQ(changed.size(), 1u);
  EXPECT_TRUE(edited.empty());

  // Drops the entry left by the setter, so that the log below holds the selection alone.
  log.clear();
  w.comboBox().onSelectionChanged(12);
  // Here the edit comes before the value, the opposite of the order in RotationWidget.
  EXPECT_EQ(log, (std::vector<std::string>{"edited", "value"}));
  EXPECT_EQ(edited.back(), &Designer::Types::color);
}

// ---- angles ----

TEST_F(ValueWidgets, RotationSetterWrapsAndShowsTwoDecimals) {
  auto&              w = ui.place(new RotationWidget("Angle"), 0, 0, 300, 75);
  std::vector<float> seen;
  w.onValueChanged.connect([&](float v) { seen.push_back(v); });
  w.setValue(-90);
  EXPECT_EQ(w.field().text(), "270.00");
  EXPECT_EQ(seen, (std::vector<float>{270.f}));
  EXPECT_EQ(w.value(), 270.f);

  seen.clear();
  // In normalized mode a full turn is 1 instead of 360: 1.25 wraps to 0.25, while the field goes
  // on showing degrees, 0.25 x 360 = 90. The list was cleared before the switch, so the switch
  // itself must report nothing.
  w.setNormalized(true);
  w.setValue(1.25f);
  EXPECT_EQ(seen, (std::vector<float>{0.25f}));
  EXPECT_EQ(w.field().text(), "90.00");
}

TEST_F(ValueWidgets, RotationIgnoresValuesThatWouldNeverWrap) {
  auto& w = ui.place(new RotationWidget("Angle"), 0, 0, 300, 75);
  w.setValue(30);
  const float inf = std::numeric_limits<float>::infinity();
  // Infinity and NaN have no angle to wrap to, so the earlier 30 has to survive each of them.
  for(float v : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    w.setValue(v);
    EXPECT_EQ(w.value(), 30.f);
  }
  // Finite but huge: at this size 360 is far below the spacing of floats, so subtracting turns one
  // by one would not get anywhere. The result just has to fall in the range from 0 to below 360.
  w.setValue(1e30f);
  EXPECT_GE(w.value(), 0.f);
  EXPECT_LT(w.value(), 360.f);
  // Forty typed digits: a number the field holds as infinity in float.
  w.field().onValueChanged(1e40, true);
  EXPECT_LT(w.value(), 360.f);
}

TEST_F(ValueWidgets, RotationFieldEditEmitsValueThenEdited) {
  auto& w = ui.place(new RotationWidget("Angle"), 0, 0, 300, 75);
  w.onValueChanged.connect([&](float v) { log.push_back("value " + std::to_string(int(v))); });
  w.onEdited.connect([&](float v, bool f) { log.push_back("edited " + std::to_string(int(v)) + (f ? " final" : "")); });
  w.field().onValueChanged(450, false);
  // 450 was already stored as 90, so this second edit changes nothing and is silent even with the
  // final flag set.
  w.field().onValueChanged(90, true);
  EXPECT_EQ(log, (std::vector<std::string>{"value 90", "edited 90"}));
}

TEST_F(ValueWidgets, DialPointsAtThePressAndReportsTheRelease) {
  auto& w = ui.place(new RotationWidget("Angle"), 0, 0, 300, 75);
  w.onValueChanged.connect([&](float v) { log.push_back("value " + std::to_string(int(std::lround(v)))); });
  w.onEdited.connect(
      [&](float v, bool f) { log.push_back("edited " + std::to_string(int(std::lround(v))) + (f ? " final" : "")); });
  auto&       dial = w.dial();
  const Point c{dial.w() / 2, dial.h() / 2};
  // Straight up from the centre: 90 degrees, counter-clockwise positive.
  ui.click(dial, Point{c.x, c.y - 20});
  // The press sets the value and reports an edit that is not final; the release adds the final
  // edit without a second value. Angles are rounded in the log because they are computed from the
  // pointer position.
  EXPECT_EQ(log, (std::vector<std::string>{"value 90", "edited 90", "edited 90 final"}));
  EXPECT_EQ(w.field().text(), "90.00");
}

TEST_F(ValueWidgets, DialCentreAndOtherButtonsChangeNothing) {
  UiTest::EventLog pressed;
  auto&            under = ui.place(new UiTest::Probe(pressed, "under"), 0, 0, 300, 75);
  // The probe is the dial's ancestor and accepts presses, so whatever the dial declines ends up in
  // its log.
  under.acceptPress      = true;
  auto& w                = under.addWidget(new RotationWidget("Angle"));
  w.setGeometry(0, 0, 300, 75);
  w.setValue(45);
  int changes = 0;
  w.onValueChanged.connect([&](float) { ++changes; });
  auto&       dial = w.dial();
  // Window input takes window coordinates, hence the mapping. At the exact centre the pointer has
  // no direction, so there is no angle to take over.
  const Point c    = dial.mapToRoot(Point{dial.w() / 2, dial.h() / 2});
  ui.window.mouseDown(c.x, c.y, ButtonLeft);
  ui.window.mouseUp(c.x, c.y, ButtonLeft);
  EXPECT_EQ(w.value(), 45.f);
  EXPECT_EQ(changes, 0);

  // A right press is not taken: the parent beneath sees it.
  const Point off = dial.mapToRoot(Point{dial.w() - 2, dial.h() / 2});
  ui.window.mouseDown(off.x, off.y, ButtonRight);
  ui.window.mouseUp(off.x, off.y, ButtonRight);
  EXPECT_EQ(w.value(), 45.f);
  // Only the right press reached the widget beneath; the left one was the dial's.
  const auto downs =
      std::count_if(pressed.begin(), pressed.end(), [](const std::string& e) { return e.rfind("under:down", 0) == 0; });
  EXPECT_EQ(downs, 1);
}

}
