// The blend editor of a layer row: what it shows, what it reports with which final flag, and
// where its opacity popup opens.

#include "tests/ui/widgets/headless.h"
#include "tests/ui/window/combopick.h"

#include "editors/paint/blendedit.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/slider.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;
using ZorvaTest::ModalScript;

namespace {

struct Report {
    Paint::Layer::Channel value;
    bool                  final;
};

struct BlendEditTest : ::testing::Test {
    Headless            ui;
    BlendEdit&          edit = ui.place(new BlendEdit(), 300, 22, 100, 2 * BlendEdit::LineHeight);
    std::vector<Report> reports;

    BlendEditTest() {
      edit.onValueChanged.connect([this](const Paint::Layer::Channel& v, bool final) {
        reports.push_back({v, final});
      });
    }

    void openPopup() {
      const Button& b = edit.opacityButton();
      ui.input.click(b.mapToRoot(Point{b.w() / 2, b.h() / 2}));
    }
};

TEST_F(BlendEditTest, ShowsTheRecordWithoutReportingIt) {
  struct Case {
      float       opacity;
      LayerBlend  mode;
      const char* shown;
  };
  const Case cases[] = {{1.f / 3.f, LayerBlend::Multiply, "33.333"},
                        {0.5f, LayerBlend::Overlay, "50"},
                        {1.f, LayerBlend::Normal, "100"},
                        {0.f, LayerBlend::Screen, "0"}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    edit.setValue({c.mode, c.opacity});
    EXPECT_EQ(edit.opacityButton().text(), c.shown);
    EXPECT_EQ(edit.modeBox().currentIndex(), size_t(c.mode));
    EXPECT_EQ(edit.value().blend, c.mode);
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(BlendEditTest, ModesAreTheTenBlendModes) {
  ASSERT_EQ(edit.modeBox().itemsCount(), 10u);
  EXPECT_EQ(edit.modeBox().delegate()->text(0), "Normal");
  EXPECT_EQ(edit.modeBox().delegate()->text(4), "Add sub");
  EXPECT_EQ(edit.modeBox().delegate()->text(9), "Screen");
  auto* row = dynamic_cast<Button*>(edit.modeBox().delegate()->createView(8, ListDelegate::R_ListBoxItem));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->buttonType(), WidgetState::T_FlatButton);
  delete row;
}

TEST_F(BlendEditTest, ChoosingAModeReportsItFinal) {
  edit.setValue({LayerBlend::Normal, 0.25f});
  UiTest::pickComboRow(ui.window, ui.input, edit.modeBox(), 8); // "Overlay"
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].value.blend, LayerBlend::Overlay);
  EXPECT_FLOAT_EQ(reports[0].value.opacity, 0.25f) << "the opacity stays";
  EXPECT_TRUE(reports[0].final);
}

TEST_F(BlendEditTest, TypedOpacityShowsSixDigitsAndEndsFinal) {
  edit.setValue({LayerBlend::Subtract, 0.5f});
  ModalScript script({[&] {
    BlendEdit::OpacityDialog* popup = edit.openPopup();
    ASSERT_NE(popup, nullptr);
    auto& field = popup->slider().numberField();
    field.setFocus(true);
    field.selectAll();
    ui.input.type("33.3333333");
    ui.input.key(Event::K_Return);
    field.setFocus(false);
    popup->close();
  }});
  openPopup();
  EXPECT_EQ(edit.openPopup(), nullptr);
  EXPECT_EQ(edit.opacityButton().text(), "33.3333");
  ASSERT_FALSE(reports.empty());
  EXPECT_FALSE(reports.front().final) << "typing is not the end of the edit";
  EXPECT_TRUE(reports.back().final);
  EXPECT_EQ(reports.back().value.blend, LayerBlend::Subtract);
  EXPECT_NEAR(reports.back().value.opacity, 0.333333, 1e-6);
}

TEST_F(BlendEditTest, SliderDragIsOneGestureWithAFinalRelease) {
  ModalScript script({[&] {
    Slider& s = edit.openPopup()->slider().slider();
    ui.input.drag(s.mapToRoot(Point{2, s.h() / 2}), s.mapToRoot(Point{s.w() / 2, s.h() / 2}), 4);
    edit.openPopup()->close();
  }});
  openPopup();
  ASSERT_GE(reports.size(), 2u);
  for(size_t i = 0; i + 1 < reports.size(); ++i)
    EXPECT_FALSE(reports[i].final) << i;
  EXPECT_TRUE(reports.back().final);
  EXPECT_NEAR(reports.back().value.opacity * 100.f, 50.f, 2.f);
}

TEST_F(BlendEditTest, PopupOpensUnderTheButtonRightAligned) {
  const Button& b = edit.opacityButton();
  // Under the mode box, both of one line height.
  ASSERT_EQ(b.mapToRoot(Point{0, 0}), Point(300, 22 + BlendEdit::LineHeight));
  ASSERT_EQ(b.size(), Size(100, BlendEdit::LineHeight));
  Rect        popupRect;
  Color       fill;
  ModalScript script({[&] {
    BlendEdit::OpacityDialog& d = *edit.openPopup();
    popupRect                   = Rect{d.mapToRoot(Point{0, 0}).x, d.mapToRoot(Point{0, 0}).y, d.w(), d.h()};
    TextureAtlas atlas;
    VectorImage  image;
    ui.window.dispatchPaintEvent(image, atlas);
    for(const auto& c : image.commands())
      if(c.kind == VectorImage::CommandKind::Rect && int(c.points[0].x) == popupRect.x &&
         int(c.points[0].y) == popupRect.y && int(c.points[2].x) == popupRect.x + popupRect.w)
        fill = c.brush.color();
    d.close();
  }});
  openPopup();
  EXPECT_EQ(popupRect.x, 200);
  EXPECT_EQ(popupRect.y, 22 + 2 * BlendEdit::LineHeight);
  EXPECT_EQ(popupRect.w, 200);
  EXPECT_GT(popupRect.h, 0);
  EXPECT_EQ(fill, Color(0.298f, 0.298f, 0.298f, 1.f));
}

}
