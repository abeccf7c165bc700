// Number fields and sliders: what typing, erasing, dragging and programmatic setting report.

#include "tests/prerequisite.h"
#include "uiharness.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/systemapi.h"
#include "tests/app/tempdir.h"
#include "tests/childdeadline.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/numberedit.h"
#include "ui/widgets/slider.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Tempest;
using ZorvaTest::Reports;
using ZorvaTest::UiHarness;

namespace {

// Holds a focused NumberEdit and records what it reports. The harness is declared before the field
// because the field's initialiser already calls place on it.
struct FieldTest : ::testing::Test {
    UiHarness   ui;
    NumberEdit& field = ui.place(new NumberEdit(), Rect{10, 10, 120, 27});
    Reports     reports;
    int         accepted = 0;

    FieldTest() {
      field.onValueChanged.connect([this](double v, bool final) { reports.push_back({v, final}); });
      field.onAccepted.connect([this] { ++accepted; });
      // The point lies inside the field's rectangle, and the click gives it the focus; without it
      // the typed keys would not reach the field.
      ui.input.click(Point{50, 20});
    }
};

}

TEST_F(FieldTest, KeysThatLeaveANumberReportIt) {
  struct Case {
      const char* name;
      bool        floating;
      double      start;
      bool        selectAll;
      std::string typed;
      std::string text;
      Reports     reported;
  };
  const Case cases[] = {
      {"an integer field swallows the point", false, 0, true, "1.5", "15", {{1, false}, {15, false}}},
      {"a real field takes it", true, 0, true, "1.5", "1.5", {{1, false}, {1.5, false}}},
      {"a minus alone stands for 0", false, 3, true, "-", "-", {{0, false}}},
      {"then a digit makes it negative", false, 3, true, "-2", "-2", {{0, false}, {-2, false}}},
      {"a minus after the number is undone", false, 3, false, "-", "3", {}},
      {"letters are swallowed", true, 2, false, "x e", "2", {}},
      {"an unchanged value reports nothing", false, 7, true, "7", "7", {}},
      {"an integer beyond int32 is refused", false, 0, true, "99999999999", "999999999", {}},
  };
  // The rows share one field, so each sets the mode, the value and the cursor or selection again.
  // In the first row '1' reports 1, the point is swallowed without a report, and '5' makes the
  // text 15.
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    field.setFloatingPoint(c.floating);
    // The value follows the mode, since an integer field would cut off a fraction.
    field.setValue(c.start);
    if(c.selectAll)
      field.selectAll();
    else
      field.setCursorPosition(field.text().size());
    // Only reports caused by typing count, so anything the setup above produced is dropped.
    reports.clear();
    ui.input.type(c.typed);
    EXPECT_EQ(field.text(), c.text);
    // This row is picked by the word "beyond" in its name, and its empty report list is not
    // compared. Renaming the row would send it to the ordinary comparison, where it fails.
    if(std::string(c.name).find("beyond") != std::string::npos) {
      // Every digit up to the ninth was reported, exactly; the tenth and eleventh put the text back.
      ASSERT_EQ(reports.size(), 9u);
      // Nine nines still fit below the int32 maximum of 2147483647, while ten do not. A float
      // could not hold 999999999 and would round it to 1000000000, so the exact comparison also
      // shows that integers are not passed through one.
      EXPECT_EQ(reports.back(), (std::pair<double, bool>{999999999, false}));
      EXPECT_EQ(field.value(), 999999999.0);
      continue;
    }
    EXPECT_EQ(reports, c.reported);
  }
}

TEST_F(FieldTest, ErasingPastingEnterAndFocus) {
  field.setFloatingPoint(true);
  field.setValue(3);

  // Erasing the whole text: the value comes back, nothing is reported.
  field.selectAll();
  ui.input.key(Event::K_Back);
  EXPECT_EQ(field.text(), "3");
  EXPECT_TRUE(reports.empty());

  // A pasted number too large for a float is refused like any text that is no number.
  const std::string forty(40, '9');
  // Forty nines are about 1e40 and, like 1e39, lie above the largest float of about 3.4e38. A
  // paste brings in the whole text at once, so there are no valid first digits to report, as there
  // would be when typing 12abc.
  for(const std::string& pasted : {forty, std::string("1e39"), std::string("inf"), std::string("12abc")}) {
    SCOPED_TRACE(pasted);
    SystemApi::clipboard().setText(pasted);
    field.selectAll();
    ui.input.key(Event::K_V, Event::M_Ctrl);
    EXPECT_EQ(field.text(), "3");
    EXPECT_EQ(field.value(), 3.0);
  }
  EXPECT_TRUE(reports.empty());
  SystemApi::clipboard().setText("-0.25");
  field.selectAll();
  ui.input.key(Event::K_V, Event::M_Ctrl);
  // A quarter has an exact binary form, so the value can be compared without a tolerance.
  EXPECT_EQ(reports, (Reports{{-0.25, false}}));

  // Enter only says so; leaving the field reports the value as final, changed or not.
  reports.clear();
  ui.input.key(Event::K_Return);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(field.text(), "-0.25");
  EXPECT_TRUE(reports.empty());
  field.setFocus(false);
  EXPECT_EQ(reports, (Reports{{-0.25, true}}));
}

TEST(NumberEditText, FormatsWithItsPrecisionOrAsAnInteger) {
  UiHarness   ui;
  NumberEdit& field = ui.place(new NumberEdit(), Rect{0, 0, 100, 27});
  EXPECT_EQ(field.text(), "0");
  EXPECT_FALSE(field.isFloatingPoint());
  EXPECT_EQ(field.precision(), 6);

  struct Case {
      bool        floating;
      int         precision;
      double      value;
      const char* text;
      // The value the field holds afterwards, which need not match the text. A real field keeps
      // the number as a float: 3.14159 shows as 3.14 with three significant digits but keeps its
      // other digits. An integer field cuts towards zero, so -3.9 becomes -3, stops at the int32
      // limits and turns NaN into 0.
      double      kept;
  };
  const Case cases[] = {
      {true, 6, 1234567.0, "1.23457e+06", 1234567.0},
      {true, 6, 0.1, "0.1", double(0.1f)},
      {true, 3, 3.14159, "3.14", double(3.14159f)},
      {false, 6, -3.9, "-3", -3},
      {false, 6, 1e12, "2147483647", 2147483647},
      {false, 6, -1e12, "-2147483648", -2147483648.0},
      {false, 6, std::nan(""), "0", 0},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.text);
    field.setFloatingPoint(c.floating);
    // Integer rows get a precision of 6 as well, yet 2147483647 is shown with all ten digits, so
    // the precision has no say there.
    field.setPrecision(uint8_t(c.precision));
    field.setValue(c.value);
    EXPECT_EQ(field.text(), c.text);
    EXPECT_EQ(field.value(), c.kept);
  }

  // Switching to integers truncates; a new precision formats the text again.
  field.setFloatingPoint(true);
  field.setPrecision(6);
  field.setValue(2.75);
  // Two significant digits turn 2.75 into the text 2.8, while the value stays 2.75. The switch to
  // integers below therefore gives 2; a rounding of the value or of the text would have given 3.
  field.setPrecision(2);
  EXPECT_EQ(field.text(), "2.8");
  field.setFloatingPoint(false);
  EXPECT_EQ(field.text(), "2");
  EXPECT_EQ(field.value(), 2.0);
}

TEST(NumberEditText, ParsingAndFormattingIgnoreTheProcessLocale) {
  // A locale whose decimal separator is a comma, built for this test.
  TempDir           dir;
  // The compiled locale goes into the temporary folder, where LOCPATH makes the C library look for
  // it. The command's output is discarded, so only its exit code tells whether the build worked.
  const std::string command = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  const ZorvaTest::ChildRun built = ZorvaTest::shellWithin(command);
  ASSERT_TRUE(built.finished) << "localedef did not end: " << command;
  if(built.exitCode != 0)
    SKIP_OR_FAIL_IN_CI("localedef cannot build de_DE.UTF-8 here (install locales)");
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  if(std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    ::unsetenv("LOCPATH");
    // LOCPATH is removed before this macro because the macro may leave the test, and later tests
    // would inherit the variable.
    SKIP_OR_FAIL_IN_CI("the locale built does not load");
  }
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%g", 0.5);
  // Proves that the comma is in effect, as the checks below would mean little otherwise. An
  // expectation that fails lets the test run on, so the locale is still restored at the end.
  EXPECT_STREQ(probe, "0,5") << "the locale is not in effect";

  EXPECT_EQ(NumberEdit::parse("1.5", true), 1.5);
  EXPECT_EQ(NumberEdit::parse("1,5", true), std::nullopt);
  {
    UiHarness   ui;
    NumberEdit& field = ui.place(new NumberEdit(), Rect{0, 0, 100, 27});
    field.setFloatingPoint(true);
    field.setValue(0.25);
    EXPECT_EQ(field.text(), "0.25");
  }
  // The locale belongs to the whole process, so it is set back to "C", the one a C program starts
  // with.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}

TEST(SliderValue, ClampsRoundsAndQuantises) {
  UiHarness ui;
  Slider&   s = ui.place(new Slider(), Rect{0, 0, 200, 27});
  EXPECT_EQ(s.range(), (std::pair<float, float>{0.f, 1.f}));
  EXPECT_FALSE(s.isClamped());

  struct Case {
      float lo, hi;
      bool  integer, clamp;
      float in, out;
  };
  const Case cases[] = {
      {0, 10, false, false, 3.14159f, 3.14f}, {0, 1, false, false, 0.12345f, 0.123f},
      {0, 1, false, false, 5.f, 5.f},         {0, 1, false, true, 5.f, 1.f},
      {0, 1, false, true, -2.f, 0.f},         {0.5f, 3.7f, true, false, 0.4f, 1.f},
      {0.5f, 3.7f, true, false, 2.5f, 3.f},   {0.5f, 3.7f, true, false, 3.6f, 3.f},
      {0.5f, 3.7f, true, false, -10.f, 1.f},  {0.5f, 3.7f, true, false, 1.4f, 1.f},
      {-5, 5, true, false, -2.5f, -3.f},
  };
  // Real values are rounded to a step that depends on the range: 3.14159 becomes 3.14 in 0..10,
  // and 0.12345 becomes 0.123 in 0..1. Without clamping, 5 stays 5 in 0..1. Whole-number mode
  // rounds halves away from zero, so -2.5 becomes -3, and stays on the whole numbers inside the
  // range even without clamping: in 0.5..3.7 those are 1 to 3, so 3.6 gives 3 and -10 gives 1.
  for(const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " in " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
    s.setRange(c.lo, c.hi);
    s.setFloatingPoint(!c.integer);
    s.setClamp(c.clamp);
    s.setValue(c.in);
    EXPECT_FLOAT_EQ(s.value(), c.out);
  }
  s.setFloatingPoint(true);
  // Limits given in the wrong order are swapped.
  s.setRange(5, 1);
  EXPECT_EQ(s.range(), (std::pair<float, float>{1.f, 5.f}));

  // Programmatic setting reports the value, never an edit; an unchanged value only with force.
  std::vector<double> values;
  Reports             edits;
  s.onValueChanged.connect([&](double v) { values.push_back(v); });
  s.onEdited.connect([&](double v, bool final) { edits.push_back({v, final}); });
  s.setValue(2);
  // The second argument is the force flag: this call repeats the value 2 and stays silent, the
  // next one repeats it with force and is reported. That makes two entries in all.
  s.setPosition(2, false, false);
  s.setPosition(2, true, false);
  EXPECT_EQ(values, (std::vector<double>{2, 2}));
  EXPECT_TRUE(edits.empty());
}

TEST(SliderValue, DragReportsStepsAndTheReleaseOnce) {
  UiHarness ui;
  Slider&   s = ui.place(new Slider(), Rect{0, 0, 200, 27});
  s.setRange(0, 10);
  Reports edits;
  s.onEdited.connect([&](double v, bool final) { edits.push_back({v, final}); });

  // The slider is 200 pixels wide for the range 0..10, so x = 100 stands for 5. The press alone
  // reports nothing, the move that changes only y does not either, and x = 260 is held at the
  // right end, 10.
  ui.input.press(Point{50, 10});
  ui.input.move(Point{100, 10});
  ui.input.move(Point{100, 12});
  ui.input.move(Point{260, 12});
  ui.input.release(Point{260, 12});
  EXPECT_EQ(edits, (Reports{{5, false}, {10, false}, {10, true}}));

  // A drag that ends where it started still reports the final value at the release.
  edits.clear();
  ui.input.press(Point{50, 10});
  ui.input.release(Point{50, 10});
  // Pixel 50 of 200 is a quarter of the range 0..10.
  EXPECT_EQ(edits, (Reports{{2.5, true}}));
}

TEST(FloatWidgetValue, EditsReportBothSignalsAndSettingOnlyTheValue) {
  UiHarness    ui;
  FloatWidget& f = ui.place(new FloatWidget("Scale"), Rect{0, 0, 300, 27});
  // Gives the slider and the field their rectangles, which are read below to aim the mouse.
  f.applyLayout();
  EXPECT_TRUE(f.isFloatingPoint());
  EXPECT_EQ(f.slider().text(), "Scale");
  EXPECT_EQ(f.numberField().minSize().w, 75);
  EXPECT_EQ(f.sizePolicy().typeV, Fixed);

  std::vector<float>                  values;
  std::vector<std::pair<float, bool>> edits;
  f.onValueChanged.connect([&](float v) { values.push_back(v); });
  f.onEdited.connect([&](float v, bool final) { edits.push_back({v, final}); });

  f.setValue(0.f);
  EXPECT_TRUE(values.empty()) << "the current value";
  f.setValue(0.5f);
  EXPECT_EQ(values, (std::vector<float>{0.5f}));
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(f.numberField().text(), "0.5");
  EXPECT_FLOAT_EQ(f.slider().value(), 0.5f);

  // Dragging the slider updates the field; the release ends the edit.
  values.clear();
  // The widget sits at the window's origin, so the slider's rectangle can be used directly for
  // window positions.
  const Rect sr = f.slider().rect();
  ui.input.press(Point{sr.x + sr.w / 4, 10});
  ui.input.move(Point{sr.x + sr.w / 4 + 1, 10});
  ui.input.release(Point{sr.x + sr.w / 4 + 1, 10});
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_FALSE(edits[0].second);
  EXPECT_TRUE(edits[1].second);
  EXPECT_EQ(f.numberField().value(), double(edits[1].first));
  EXPECT_EQ(f.value(), edits[1].first);

  // Typing beyond the slider's range keeps the number; the field's focus loss ends the edit.
  edits.clear();
  const Rect nr = f.numberField().rect();
  ui.input.click(Point{nr.x + 10, 10});
  f.numberField().selectAll();
  ui.input.type("42");
  f.numberField().setFocus(false);
  // The selected text is replaced by '4' and then extended to 42, each key giving one report that
  // is not final. Losing the focus repeats 42 as the final value.
  EXPECT_EQ(edits, (std::vector<std::pair<float, bool>>{{4.f, false}, {42.f, false}, {42.f, true}}));
  EXPECT_EQ(f.value(), 42.f);
  EXPECT_FLOAT_EQ(f.slider().value(), 42.f);
}
