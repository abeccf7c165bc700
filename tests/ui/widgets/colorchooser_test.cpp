/*
 * Drives the colour chooser dialog, and the row that opens it, through a headless window with
 * simulated mouse and keyboard input. Running the dialog blocks until it closes, so each test that
 * opens it first builds a ModalScript whose steps run while it is open; those steps make the
 * edits, check the widgets and close the dialog. What the dialog or row reports is collected
 * through onColorChanged and checked once control is back in the test. A script therefore has to
 * exist before exec() or before the click that opens the chooser.
 */
#include "headless.h"

#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/colorchooserdialog.h"
#include "ui/widgets/colorselection.h"
#include "ui/widgets/enabletoggle.h"
#include "ui/widgets/floatwidget.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;
using ZorvaTest::ModalScript;

namespace {

class ColorChooser : public ::testing::Test {
  protected:
    Headless ui;

    // Presses at `from` and drags to `to`, both in w's coordinates, then releases.
    void drag(const Widget& w, Point from, Point to) {
      // The window takes root coordinates. Either point may lie outside w, which the clamping test
      // uses to pull past the edge of the square.
      const Point a = w.mapToRoot(from), b = w.mapToRoot(to);
      ui.window.mouseDown(a.x, a.y, ButtonLeft);
      ui.window.mouseMove(b.x, b.y);
      ui.window.mouseUp(b.x, b.y, ButtonLeft);
    }
};

TEST_F(ColorChooser, OpensOnWhite) {
  ColorChooserDialog dlg;
  ModalScript        script({[&] {
    for(int i = 0; i < 3; ++i)
      EXPECT_EQ(dlg.rgbField(i).value(), 1.f) << i;
    // White has no hue or saturation and full value, that is HSV (0, 0, 1).
    EXPECT_EQ(dlg.hsvField(0).value(), 0.f);
    EXPECT_EQ(dlg.hsvField(1).value(), 0.f);
    EXPECT_EQ(dlg.hsvField(2).value(), 1.f);
    // In the square saturation grows to the right and value falls downwards, so saturation 0 with
    // value 1 is the top left corner.
    EXPECT_EQ(dlg.colorQuad().pickPoint(), (Point{0, 0}));
    ASSERT_GT(dlg.hueStrip().h(), 0);
    // Hue 0 sits at the bottom of the strip, on its last row; the height is checked first so that
    // this row exists.
    EXPECT_EQ(dlg.hueStrip().barY(), dlg.hueStrip().h() - 1);
    EXPECT_EQ(dlg.hueStrip().w(), 32);
    dlg.close();
  }});
  dlg.exec();
  // Shows that the script ran: the expectations inside it would otherwise pass by not being
  // reached.
  EXPECT_EQ(script.started(), 1u);
  EXPECT_FALSE(dlg.accepted());
}

TEST_F(ColorChooser, PicksBeyondTheSquareAreClamped) {
  ColorChooserDialog dlg(Vec4{0.5f, 0.25f, 0.25f, 0.3f}, nullptr);
  std::vector<Vec4>  seen;
  dlg.onColorChanged.connect([&](const Vec4& c) { seen.push_back(c); });
  ModalScript script({[&] {
    auto& q = dlg.colorQuad();
    // Ends 40 pixels past the right edge, where saturation has to stop at 1; the next drag does
    // the same below the square for value 0, which is black.
    drag(q, Point{10, 10}, Point{q.w() + 40, 10});
    EXPECT_EQ(q.saturation(), 1.f);
    drag(q, Point{10, 10}, Point{10, q.h() + 40});
    EXPECT_EQ(q.value(), 0.f);
    EXPECT_EQ(dlg.hsvField(2).value(), 0.f);
    EXPECT_EQ(dlg.color().x, 0.f);
    dlg.close();
  }});
  dlg.exec();
  // Without this the loop over the reported colours would pass when nothing was reported.
  ASSERT_FALSE(seen.empty());
  for(const Vec4& c : seen)
    EXPECT_EQ(c.w, 0.3f);
}

TEST_F(ColorChooser, NoEditChangesTheAlpha) {
  ColorChooserDialog dlg(Vec4{0.2f, 0.4f, 0.6f, 0.3f}, nullptr);
  ModalScript        script({[&] {
    drag(dlg.hueStrip(), Point{5, 5}, Point{5, dlg.hueStrip().h() / 3});
    drag(dlg.colorQuad(), Point{30, 30}, Point{60, 50});
    dlg.rgbField(0).onEdited(0.9f, true);
    dlg.hsvField(1).onEdited(0.5f, true);
    dlg.setNormalized(false);
    dlg.setNormalized(true);
    dlg.close();
  }});
  dlg.exec();
  // Compared exactly: alpha has to be carried through every kind of edit unchanged, including the
  // switch to 0..255 and back.
  EXPECT_EQ(dlg.color().w, 0.3f);
}

TEST_F(ColorChooser, HueStripAndFieldsFollowEachOther) {
  ColorChooserDialog dlg(Vec4{1, 0, 0, 1}, nullptr);
  ModalScript        script({[&] {
    auto& strip = dlg.hueStrip();
    // Two thirds of the way up: blue.
    drag(strip, Point{5, 5}, Point{5, strip.h() - strip.h() * 2 / 3});
    // 0.67 is 2/3 to two decimals. Six times that is 4.02, which is 0.02 past pure blue towards
    // magenta, and so red is expected near 0.02 below.
    EXPECT_NEAR(strip.hue(), 0.67f, 0.001f);
    EXPECT_EQ(dlg.hsvField(0).value(), strip.hue());
    EXPECT_NEAR(dlg.color().z, 1.f, 1e-6f);
    EXPECT_NEAR(dlg.color().x, 0.02f, 0.01f);
    // An HSV field back to red.
    dlg.hsvField(0).setValue(0.f);
    // The edit is signalled by hand, in place of a user typing into the field; the colour and the
    // RGB fields have to follow it.
    dlg.hsvField(0).onEdited(0.f, true);
    EXPECT_EQ(dlg.color().x, 1.f);
    EXPECT_EQ(dlg.color().z, 0.f);
    EXPECT_EQ(dlg.rgbField(0).value(), 1.f);
    dlg.close();
  }});
  dlg.exec();
}

TEST_F(ColorChooser, NormalizedOffAndOnKeepsTheColourAndEmitsTwice) {
  ColorChooserDialog dlg(Vec4{0.5f, 0.25f, 1.f, 1.f}, nullptr);
  std::vector<Vec4>  seen;
  dlg.onColorChanged.connect([&](const Vec4& c) { seen.push_back(c); });
  ModalScript script({[&] {
    ui.click(dlg.normalizedBox());
    EXPECT_FALSE(dlg.isNormalized());
    // 0.5 * 255 is 127.5, shown without its fraction.
    EXPECT_EQ(dlg.rgbField(0).value(), 127.f);
    EXPECT_EQ(dlg.rgbField(2).value(), 255.f);
    EXPECT_EQ(dlg.rgbField(0).range(), (std::pair<float, float>(0.f, 255.f)));
    ui.click(dlg.normalizedBox());
    EXPECT_TRUE(dlg.isNormalized());
    // Exactly 0.5 again, so the colour was not read back from the field: 127 / 255 would give
    // 0.498.
    EXPECT_EQ(dlg.rgbField(0).value(), 0.5f);
    dlg.close();
  }});
  dlg.exec();
  // One report for each switch, both with the colour as it was.
  ASSERT_EQ(seen.size(), 2u);
  for(const Vec4& c : seen) {
    EXPECT_EQ(c.x, 0.5f);
    EXPECT_EQ(c.y, 0.25f);
    EXPECT_EQ(c.z, 1.f);
  }
}

TEST_F(ColorChooser, OkAcceptsAndCancelDoesNot) {
  struct Case {
      const char* button;
      bool        accepted;
  };
  for(const Case& c : {Case{"OK", true}, Case{"Cancel", false}}) {
    ColorChooserDialog dlg;
    // The click on the button is what ends exec(), so both cases need a dialog and a script of
    // their own.
    ModalScript        script({[&] { ui.click(c.accepted ? dlg.okButton() : dlg.cancelButton()); }});
    dlg.exec();
    EXPECT_EQ(dlg.accepted(), c.accepted) << c.button;
    EXPECT_FALSE(dlg.isOpen()) << c.button;
  }
}

// The keyboard alone: the first field has it when the dialog opens, typing replaces the
// focused field's value, Tab and Shift+Tab go round the six fields and Return accepts.
TEST_F(ColorChooser, TabMovesBetweenTheFieldsAndReturnAccepts) {
  ColorChooserDialog dlg(Vec4{0.2f, 0.4f, 0.6f, 0.5f}, nullptr);
  const auto         key = [&](Event::KeyType k, const char* text = "", uint8_t modifier = 0) {
    ui.window.keyDown(k, text, modifier);
    ui.window.keyUp(k, modifier);
  };
  // Collects every focused field instead of returning the first, so that no focus, or focus in two
  // fields, also fails the comparison.
  const auto focused = [&] {
    std::vector<std::string> names;
    for(int i = 0; i < 3; ++i) {
      if(dlg.rgbField(i).numberField().hasFocus())
        names.push_back("rgb" + std::to_string(i));
      if(dlg.hsvField(i).numberField().hasFocus())
        names.push_back("hsv" + std::to_string(i));
    }
    return names;
  };
  using Names = std::vector<std::string>;
  ModalScript script({[&] {
    EXPECT_EQ(focused(), Names{"rgb0"});
    key(Event::K_1, "1");
    key(Event::K_Tab);
    EXPECT_EQ(focused(), Names{"rgb1"});
    key(Event::K_0, "0");
    key(Event::K_Tab);
    key(Event::K_0, "0");
    EXPECT_EQ(focused(), Names{"rgb2"});
    // Three steps from the last RGB field, passing over the first two HSV fields.
    key(Event::K_Tab);
    key(Event::K_Tab);
    key(Event::K_Tab);
    EXPECT_EQ(focused(), Names{"hsv2"}) << "the HSV fields follow the RGB ones";
    key(Event::K_Tab);
    EXPECT_EQ(focused(), Names{"rgb0"}) << "after the last field comes the first";
    key(Event::K_Tab, "", Event::M_Shift);
    EXPECT_EQ(focused(), Names{"hsv2"}) << "Shift+Tab goes back, before the first the last";
    key(Event::K_Tab, "", Event::M_Shift);
    EXPECT_EQ(focused(), Names{"hsv1"});
    EXPECT_TRUE(dlg.isOpen());
    key(Event::K_Return);
  }});
  dlg.exec();
  EXPECT_EQ(script.started(), 1u);
  EXPECT_FALSE(dlg.isOpen());
  EXPECT_TRUE(dlg.accepted());
  // The typed 1, 0 and 0 replaced 0.2, 0.4 and 0.6, and going round through the HSV fields did not
  // alter them. Alpha has no field in this round and keeps its 0.5.
  EXPECT_EQ(dlg.color(), (Vec4{1.f, 0.f, 0.f, 0.5f}));
  EXPECT_EQ(dlg.rgbField(0).value(), 1.f) << "the Tab was not typed into the field";
}

TEST_F(ColorChooser, ColoursWithoutAValueShowTheirMarkersInside) {
  const float        nan = std::numeric_limits<float>::quiet_NaN();
  const float        inf = std::numeric_limits<float>::infinity();
  ColorChooserDialog dlg(Vec4{nan, inf, -1, 2}, nullptr);
  ModalScript        script({[&] {
    // Neither NaN nor infinity may reach the marker's position, which has to stay within the width
    // of the square.
    const Point p = dlg.colorQuad().pickPoint();
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, dlg.colorQuad().w());
    dlg.setColor(Vec4{inf, inf, inf, 1});
    // The result is not compared; the call just has to cope with an infinite colour.
    dlg.hueStrip().barY();
    dlg.close();
  }});
  dlg.exec();
  // The 1 comes from the setColor call in the script, which replaced the 2 given at the start.
  EXPECT_EQ(dlg.color().w, 1.f);
}

TEST_F(ColorChooser, GrayValueIsTheLargestComponent) {
  ColorChooserDialog dlg(Vec4{0.2f, 0.7f, 0.4f, 0.1f}, nullptr);
  // Available without running the dialog. Alpha becomes 1 and is not taken from the colour, which
  // has 0.1.
  const Vec4         g = dlg.grayValue();
  EXPECT_EQ(g.x, 0.7f);
  EXPECT_EQ(g.y, 0.7f);
  EXPECT_EQ(g.z, 0.7f);
  EXPECT_EQ(g.w, 1.f);
}

TEST_F(ColorChooser, SelectionRowTakesTheChosenColour) {
  auto& row = ui.place(new ColorSelection("Tint"), 0, 0, 300, 27);
  row.setColor(Vec4{0.1f, 0.2f, 0.3f, 1});
  std::vector<Vec4> seen;
  row.onColorChanged.connect([&](const Vec4& c) { seen.push_back(c); });

  // Cancelled: nothing changes.
  {
    ModalScript script({[&] { ui.window.requestClose(); }});
    // This click returns once the chooser has closed, so the script must already be waiting. The
    // braces give each of the two choosers its own script.
    ui.click(row.chooserButton());
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(row.color().x, 0.1f);

  // Accepted after a pick in the square.
  ColorChooserDialog* open = nullptr;
  {
    ModalScript script({[&] {
      // The row creates the dialog itself, so the test looks it up as the first widget of the
      // topmost overlay.
      auto* overlayDialog =
          dynamic_cast<ColorChooserDialog*>(&ui.window.overlay(ui.window.overlaysCount() - 1).widget(0));
      ASSERT_NE(overlayDialog, nullptr);
      open = overlayDialog;
      // Hue 0 at full saturation and value is pure red, the colour expected from the row
      // afterwards.
      open->setHsv(0, 1, 1);
      ui.click(open->okButton());
    }});
    ui.click(row.chooserButton());
  }
  // The pick and the OK together give a single report from the row.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].x, 1.f);
  EXPECT_EQ(seen[0].y, 0.f);
  EXPECT_EQ(seen[0].w, 1.f);
  EXPECT_EQ(row.color().x, 1.f);
}

TEST_F(ColorChooser, ARowDestroyedWhileTheChooserRunsIsLeftAlone) {
  auto* row  = &ui.place(new ColorSelection("Tint"), 0, 0, 300, 27);
  int   seen = 0;
  row->onColorChanged.connect([&](const Vec4&) { ++seen; });
  ModalScript script({[&] {
    // The row goes away while the click on its own button is still running, so row must not be
    // used from here on.
    ui.window.removeWidget(row);
    auto& dlg = dynamic_cast<ColorChooserDialog&>(ui.window.overlay(ui.window.overlaysCount() - 1).widget(0));
    ui.click(dlg.okButton());
  }});
  ui.click(row->chooserButton());
  EXPECT_EQ(script.started(), 1u);
  // With the row gone, accepting the dialog has nobody to report to.
  EXPECT_EQ(seen, 0);
}

TEST_F(ColorChooser, ScalarModeRoundsToHundredthsInEveryComponent) {
  auto& row = ui.place(new ColorSelection("Roughness"), 0, 0, 300, 27);
  row.setScalarMode(true);
  EXPECT_FALSE(row.chooserButton().isVisible());
  EXPECT_TRUE(row.scalarField().isVisible());
  std::vector<Vec4> seen;
  row.onColorChanged.connect([&](const Vec4& c) { seen.push_back(c); });
  row.scalarField().onEdited(0.456f, false);
  ASSERT_EQ(seen.size(), 1u);
  // 0.456 becomes 0.46, and the fourth component gets the same number as the other three.
  for(float c : {seen[0].x, seen[0].y, seen[0].z, seen[0].w})
    EXPECT_EQ(c, 0.46f);
  EXPECT_EQ(row.scalarField().value(), 0.46f);
}

TEST_F(ColorChooser, SelectionToggleFlipsAndReports) {
  auto&             row = ui.place(new ColorSelection("Tint"), 0, 0, 300, 27);
  std::vector<bool> seen;
  row.onToggled.connect([&](bool b) { seen.push_back(b); });
  ui.click(row.toggleButton());
  ui.click(row.toggleButton());
  // The row starts switched on, so the first click reports false.
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  row.setToggled(false);
  EXPECT_FALSE(row.isToggled());
  // Still the two reports from the clicks: setToggled changes the state without calling onToggled.
  EXPECT_EQ(seen.size(), 2u);
}

}
