// The blend editor of a layer row: what it shows, what it reports with which final flag, and
// where its opacity popup opens.

#include "tests/ui/widgets/headless.h"
#include "tests/ui/window/combopick.h"

#include "editors/paint/blendedit.h"
#include "platform/core/application.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;
using ZorvaTest::ModalScript;

namespace {

// One emission of onValueChanged, kept by value so that it can be checked after the popup has
// closed.
struct Report {
    Paint::Layer::Channel value;
    bool                  final;
};

struct BlendEditTest : ::testing::Test {
    Headless            ui;
    // Needs ui to be constructed first, so the order of these members matters. Two line heights
    // leave one row for the mode box and one for the opacity button.
    BlendEdit&          edit = ui.place(new BlendEdit(), 300, 22, 100, 2 * BlendEdit::LineHeight);
    std::vector<Report> reports;

    BlendEditTest() {
      edit.onValueChanged.connect([this](const Paint::Layer::Channel& v, bool final) {
        reports.push_back({v, final});
      });
    }

    // Clicks the middle of the opacity button, in window coordinates as the input driver expects
    // them. The call comes back only when the popup's modal loop has ended, so whatever should
    // happen inside the popup must be arranged before it.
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
  // The button shows the opacity in percent: 0.5 reads "50" and 0 reads "0", not an empty text.
  const Case cases[] = {{1.f / 3.f, LayerBlend::Multiply, "33.333"},
                        {0.5f, LayerBlend::Overlay, "50"},
                        {1.f, LayerBlend::Normal, "100"},
                        {0.f, LayerBlend::Screen, "0"}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    edit.setValue({c.mode, c.opacity});
    EXPECT_EQ(edit.opacityButton().text(), c.shown);
    // The enum value doubles as the row index of the mode box, so reordering one without the other
    // breaks the choice.
    EXPECT_EQ(edit.modeBox().currentIndex(), size_t(c.mode));
    EXPECT_EQ(edit.value().blend, c.mode);
  }
  // The four setValue calls above changed both mode and opacity, yet only user input may emit.
  EXPECT_TRUE(reports.empty());
}

TEST_F(BlendEditTest, ModesAreTheTenBlendModes) {
  ASSERT_EQ(edit.modeBox().itemsCount(), 10u);
  EXPECT_EQ(edit.modeBox().delegate()->text(0), "Normal");
  EXPECT_EQ(edit.modeBox().delegate()->text(4), "Add sub");
  EXPECT_EQ(edit.modeBox().delegate()->text(9), "Screen");
  // The caller owns the view that the delegate creates, hence the delete at the end.
  auto* row = dynamic_cast<Button*>(edit.modeBox().delegate()->createView(8, ListDelegate::R_ListBoxItem));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->buttonType(), WidgetState::T_FlatButton);
  delete row;
}

TEST_F(BlendEditTest, ChoosingAModeReportsItFinal) {
  edit.setValue({LayerBlend::Normal, 0.25f});
  UiTest::pickComboRow(ui.window, ui.input, edit.modeBox(), 8); // "Overlay"
  // The setValue before the pick is silent, so the single report comes from the pick.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].value.blend, LayerBlend::Overlay);
  EXPECT_FLOAT_EQ(reports[0].value.opacity, 0.25f) << "the opacity stays";
  EXPECT_TRUE(reports[0].final);
}

// The popup's field has the focus as it opens: what is typed goes there, and only its commit
// (Enter, or the focus leaving the field as a press outside closes the popup) reports the typed
// value, once and final; Escape reports nothing and leaves the value as it was.
TEST_F(BlendEditTest, TypedOpacityIsReportedOnceWhenCommitted) {
  struct Case {
      const char*           name;
      const char*           typed;
      std::function<void()> end;
      std::vector<float>    reported; // opacities, each final
      const char*           shown;
  };
  // The typed text is a percentage and the report a fraction, so "50" gives 0.5. The last case
  // commits the 25 % that is already set, and an unchanged value is not reported.
  const Case cases[] = {
      {"enter", "50", [&] { ui.input.key(Event::K_Return); }, {0.5f}, "50"},
      {"escape", "50", [&] { ui.input.key(Event::K_ESCAPE); }, {}, "25"},
      {"press outside",
       "33.3333333",
       [&] {
         // The popup covers x from 200 to 400 below the button, so this point near the window's
         // corner is outside it.
         ui.input.click(Point{5, 5});
       },
       {0.333333f},
       "33.3333"},
      {"enter with the value unchanged", "25", [&] { ui.input.key(Event::K_Return); }, {}, "25"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from 25 %, which is the text that must remain where nothing is reported.
    edit.setValue({LayerBlend::Subtract, 0.25f});
    reports.clear();
    bool fieldHadFocus = false, closed = false;
    // The signal fires while openPopup() is still starting its loop. Posting the work delays it
    // until the loop runs, when the popup exists and its field has the focus. Capturing locals by
    // reference is possible because openPopup() does not return before the loop has ended.
    auto hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop& loop) {
      Application::post([&] {
        BlendEdit::OpacityDialog* popup = edit.openPopup();
        ASSERT_NE(popup, nullptr);
        fieldHadFocus = popup->slider().numberField().hasFocus();
        ui.input.type(c.typed);
        EXPECT_TRUE(reports.empty()) << "typing is not yet an edit";
        EXPECT_EQ(popup->slider().numberField().text(), c.typed) << "the keys went to the field";
        c.end();
        // Remembers whether the input itself ended the loop. If it did not, the popup is closed by
        // hand, since openPopup() would otherwise never return and the test would hang instead of
        // failing.
        closed = loop.isEnding();
        if(!closed)
          popup->close();
      });
    });
    openPopup();
    // The hook refers to this pass's locals and case, so it must be gone before the next popup
    // starts a loop.
    SystemApi::onModalLoopStarted().disconnect(hook);
    EXPECT_TRUE(fieldHadFocus);
    EXPECT_TRUE(closed) << "the popup closed";
    // Stops here on a mismatch, because the loop below indexes the expected values by the number
    // of reports.
    ASSERT_EQ(reports.size(), c.reported.size());
    for(size_t i = 0; i < reports.size(); ++i) {
      EXPECT_TRUE(reports[i].final);
      EXPECT_EQ(reports[i].value.blend, LayerBlend::Subtract);
      EXPECT_NEAR(reports[i].value.opacity, c.reported[i], 1e-6);
    }
    EXPECT_EQ(edit.opacityButton().text(), c.shown);
  }
}

// Escape after a drag takes the drag back: the popup ends with the value it opened with.
TEST_F(BlendEditTest, EscapeAfterADragRestoresTheOpeningValue) {
  edit.setValue({LayerBlend::Normal, 0.25f});
  // The script is set up before the popup opens and runs while it is open, since openPopup()
  // blocks until the popup has closed.
  ModalScript script({[&] {
    Slider& s = edit.openPopup()->slider().slider();
    ui.input.drag(s.mapToRoot(Point{2, s.h() / 2}), s.mapToRoot(Point{s.w() / 2, s.h() / 2}), 4);
    ui.input.key(Event::K_ESCAPE);
  }});
  openPopup();
  EXPECT_EQ(edit.openPopup(), nullptr);
  // Unlike discarded typing, the drag has already reported values near 50 %. Escape therefore has
  // to send one more, final report with the opening 0.25, or listeners would keep the dragged
  // opacity.
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back().final);
  EXPECT_FLOAT_EQ(reports.back().value.opacity, 0.25f);
  EXPECT_EQ(edit.opacityButton().text(), "25");
}

TEST_F(BlendEditTest, SliderDragIsOneGestureWithAFinalRelease) {
  ModalScript script({[&] {
    Slider& s = edit.openPopup()->slider().slider();
    ui.input.drag(s.mapToRoot(Point{2, s.h() / 2}), s.mapToRoot(Point{s.w() / 2, s.h() / 2}), 4);
    // Closes only after the drag has released the button, so the final report belongs to the
    // release.
    edit.openPopup()->close();
  }});
  openPopup();
  // At least one report during the drag and the one of the release; everything before the last
  // must be marked as not final.
  ASSERT_GE(reports.size(), 2u);
  for(size_t i = 0; i + 1 < reports.size(); ++i)
    EXPECT_FALSE(reports[i].final) << i;
  EXPECT_TRUE(reports.back().final);
  // Half the slider's width is only roughly 50 %, so two percent either way are accepted.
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
    // Picks out the popup's background: a filled rectangle that starts at the popup's top left
    // corner and whose opposite corner ends at its right edge. If several match, the last one
    // painted gives the colour.
    for(const auto& c : image.commands())
      if(c.kind == VectorImage::CommandKind::Rect && int(c.points[0].x) == popupRect.x &&
         int(c.points[0].y) == popupRect.y && int(c.points[2].x) == popupRect.x + popupRect.w)
        fill = c.brush.color();
    d.close();
  }});
  openPopup();
  // The button ends at x = 300 + 100 = 400 and the popup is 200 wide, so right alignment puts its
  // left edge at 200. Its top is the button's lower edge, two line heights below 22.
  EXPECT_EQ(popupRect.x, 200);
  EXPECT_EQ(popupRect.y, 22 + 2 * BlendEdit::LineHeight);
  EXPECT_EQ(popupRect.w, 200);
  EXPECT_GT(popupRect.h, 0);
  EXPECT_EQ(fill, Color(0.298f, 0.298f, 0.298f, 1.f));
}

}
