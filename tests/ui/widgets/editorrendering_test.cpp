// The value editors and the colour chooser in the application's look, rendered on the test device
// into pictures a person can look at, with the ramps and the wheel checked against their formulas.

#include "headless.h"
#include "samplerows.h"
#include "widgetfixture.h"

#include "designer/type.h"
#include "platform/ui/panel.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/colorchooserdialog.h"
#include "ui/widgets/colorconversion.h"
#include "ui/widgets/colorselection.h"
#include "ui/widgets/colorwidget.h"
#include "ui/widgets/enumedit.h"
#include "ui/widgets/imageselection.h"
#include "ui/widgets/parameterwidget.h"
#include "ui/widgets/rotationwidget.h"
#include "ui/widgets/textureselection.h"
#include "ui/widgets/typewidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace Tempest;
using ZorvaTest::ModalScript;
using ZorvaTest::Rgba;

namespace {

// Colour only: what blending leaves in the target's alpha is of no interest here.
bool near(const Rgba& a, const Rgba& b, int tolerance) {
  for(size_t i = 0; i < 3; ++i)
    if(std::abs(a[i] - b[i]) > tolerance)
      return false;
  return true;
}

std::string str(const Rgba& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
}

Rgba hsv8(double h, double s, double v) {
  double r, g, b;
  hsvToRgbD(h, s, v, r, g, b);
  auto to8 = [](double x) { return int(std::lround(x * 255)); };
  return Rgba{to8(r), to8(g), to8(b), 255};
}

class EditorRendering : public ZorvaTest::WidgetTest {};

TEST_F(EditorRendering, EveryParameterEditor) {
  Window window{520, 900};
  auto&  panel = window.addWidget(new Panel());
  panel.setGeometry(0, 0, window.w(), window.h());
  panel.setLayout(Vertical);

  ZorvaTest::addSampleParameterRows(panel);
  auto& type = panel.addWidget(new TypeWidget("Type"));
  type.setType(&Designer::Types::vec3);
  auto& list = panel.addWidget(new EnumEdit());
  list.setItems({"Linear", "Smooth"});
  panel.addWidget(new ImageSelection("Default"));
  auto& sel = panel.addWidget(new ColorSelection("Base colour"));
  sel.setColor(Vec4{0.9f, 0.2f, 0.2f, 1});
  Application::processEvents();
  window.applyLayout();
  panel.applyLayout();

  const Pixmap out = renderWindow(window, "parameter-editors");
  std::cout << "parameter editors rendered to " << ZORVA_RENDER_DIR << "/parameter-editors.png\n";

  // The colour row's wheel: the centre is white and the rim follows the hue formula.
  ColorWidget* colour = nullptr;
  for(size_t i = 0; i < panel.widgetsCount() && colour == nullptr; ++i)
    if(auto* row = dynamic_cast<ParameterWidget::EditColorWidget*>(&panel.widget(i)))
      colour = &row->valueWidget();
  ASSERT_NE(colour, nullptr);
  const auto& wheel = colour->wheel();
  ASSERT_TRUE(wheel.hasWheel());
  const Point centre = wheel.mapToRoot(Point{wheel.w() / 2, wheel.h() / 2});
  EXPECT_TRUE(near(px(out, centre.x, centre.y), Rgba{255, 255, 255, 255}, 24)) << str(px(out, centre.x, centre.y));
  // Halfway down from the centre towards the bottom rim: hue 0.5, saturation 0.5.
  const Point below = wheel.mapToRoot(Point{wheel.w() / 2, wheel.h() / 2 + wheel.h() / 4});
  EXPECT_TRUE(near(px(out, below.x, below.y), hsv8(0.5, 0.5, 1), 24)) << str(px(out, below.x, below.y));
}

TEST_F(EditorRendering, TextureSlotsExpanded) {
  Window window{420, 260};
  auto&  panel = window.addWidget(new Panel());
  panel.setGeometry(0, 0, window.w(), window.h());
  panel.setLayout(Vertical);
  TextureSelection* slots[3] = {};
  for(uint8_t i = 0; i < 3; ++i) {
    const uint8_t channel[3] = {0, 1, 3};
    slots[i]                 = &panel.addWidget(new TextureSelection(channel[i]));
  }
  slots[0]->setColor(Vec4{0.8f, 0.3f, 0.1f, 1});
  slots[1]->setColor(Vec4{0.5f, 0.5f, 1, 1});
  slots[2]->setColor(Vec4{0.4f, 0.4f, 0.4f, 0.4f});
  slots[2]->setEnabled(false);
  // Expanded as the user opens them, by a click on each header.
  for(auto* slot : slots) {
    panel.applyLayout();
    const Point at = slot->header().mapToRoot(Point{10, 10});
    window.mouseDown(at.x, at.y, ButtonLeft);
    window.mouseUp(at.x, at.y, ButtonLeft);
  }
  panel.applyLayout();
  renderWindow(window, "texture-slots");
  std::cout << "texture slots rendered to " << ZORVA_RENDER_DIR << "/texture-slots.png\n";
  for(auto* slot : slots)
    EXPECT_TRUE(slot->secondRow().isVisible());
  EXPECT_EQ(slots[0]->selectorButton().shownText(), "RGB=(0.8, 0.3, 0.1)");
  EXPECT_EQ(slots[2]->selectorButton().shownText(), "(0.4)");
}

// What the end-to-end run does through the native window, here through the window's own entry
// points: the row opens the chooser, a click in the square picks, "OK" hands the colour back.
TEST_F(EditorRendering, ARowOpensTheChooserAndTakesThePick) {
  Window window{640, 400};
  auto&  back = window.addWidget(new Panel());
  back.setGeometry(0, 0, window.w(), window.h());
  auto& row = back.addWidget(new ColorSelection("Base colour"));
  row.setGeometry(20, 20, 300, 27);
  row.setColor(Vec4{0.2f, 0.4f, 0.8f, 1});
  std::vector<Vec4> seen;
  row.onColorChanged.connect([&](const Vec4& c) { seen.push_back(c); });

  auto click = [&](const Widget& w, Point p) {
    const Point at = w.mapToRoot(p);
    window.mouseDown(at.x, at.y, ButtonLeft);
    window.mouseUp(at.x, at.y, ButtonLeft);
  };
  Vec4        picked;
  ModalScript script({[&] {
    auto& dlg = dynamic_cast<ColorChooserDialog&>(window.overlay(window.overlaysCount() - 1).widget(0));
    auto& q   = dlg.colorQuad();
    click(q, Point{q.w() * 3 / 4, q.h() / 4});
    EXPECT_EQ(q.saturation(), 0.75f);
    EXPECT_EQ(q.value(), 0.75f);
    picked = dlg.color();
    renderWindow(window, "color-selection-chooser");
    click(dlg.okButton(), Point{dlg.okButton().w() / 2, dlg.okButton().h() / 2});
  }});
  click(row.chooserButton(), Point{20, 10});
  ASSERT_EQ(script.started(), 1u);
  std::cout << "chooser opened from a row rendered to " << ZORVA_RENDER_DIR << "/color-selection-chooser.png\n";
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], picked);
  EXPECT_EQ(row.color(), picked);
  renderWindow(window, "color-selection-after");
}

TEST_F(EditorRendering, TheColourChooser) {
  Window window{640, 400};
  auto&  back = window.addWidget(new Panel());
  back.setGeometry(0, 0, window.w(), window.h());

  ColorChooserDialog dlg(Vec4{0.2f, 0.5f, 1.f, 1.f}, &back);
  Pixmap             out;
  // Window positions of the parts, taken while the dialog is shown.
  Point       quadAt, stripAt;
  ModalScript script({[&] {
    dlg.colorQuad().setHsv(0, 0.6f, 0.8f);
    dlg.hueStrip().setHue(0);
    out     = renderWindow(window, "color-chooser");
    quadAt  = dlg.colorQuad().mapToRoot(Point{});
    stripAt = dlg.hueStrip().mapToRoot(Point{});
    dlg.close();
  }});
  dlg.exec();
  ASSERT_EQ(script.started(), 1u);
  std::cout << "colour chooser rendered to " << ZORVA_RENDER_DIR << "/color-chooser.png\n";

  // The square over pure red: white at the top left, red at the top right, black at the bottom;
  // in between the ramps blend as white * (1 - s) + red * s, darkened by v.
  const auto& q  = dlg.colorQuad();
  auto        at = [&](double s, double v) {
    const Point p = quadAt + Point{int(s * (q.w() - 1)), int((1 - v) * (q.h() - 1))};
    return px(out, p.x, p.y);
  };
  EXPECT_TRUE(near(at(0.02, 0.98), Rgba{250, 250, 250, 255}, 12)) << str(at(0.02, 0.98));
  EXPECT_TRUE(near(at(0.98, 0.98), Rgba{250, 5, 5, 255}, 12)) << str(at(0.98, 0.98));
  EXPECT_TRUE(near(at(0.5, 0.02), Rgba{0, 0, 0, 255}, 12)) << str(at(0.5, 0.02));
  EXPECT_TRUE(near(at(0.5, 0.5), Rgba{128, 64, 64, 255}, 14)) << str(at(0.5, 0.5));

  // The hue strip: hue 1 at the top down to 0 at the bottom, through the six sectors.
  const auto& strip = dlg.hueStrip();
  for(double hue : {0.9, 0.75, 0.5, 0.25, 0.1}) {
    const Point p = stripAt + Point{strip.w() / 2, int((1 - hue) * strip.h())};
    EXPECT_TRUE(near(px(out, p.x, p.y), hsv8(hue, 1, 1), 16)) << hue << ": " << str(px(out, p.x, p.y));
  }
}

}
