// Standard widgets draw through the installed style: the calls a style receives, recorded.

#include "uifixture.h"

#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/panel.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/style.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textmodel.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Tempest;

namespace {

// Puts one call into a line of text, with the element and button type as numbers and the flags
// only when set, always in the same order, for example "button 1 type 2 hovered pressed focus 0,0
// 60x27". Any check state other than Unchecked reads as checked. The expected strings in the tests
// depend on this exact format.
std::string describe(const char* what, Style::Element e, const WidgetState& st, const Rect& r) {
  std::ostringstream s;
  s << what << " " << e << " type " << int(st.button) << (st.hovered ? " hovered" : "")
    << (st.pressed ? " pressed" : "") << (st.checked != WidgetState::Unchecked ? " checked" : "")
    << (st.focus ? " focus" : "") << " " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  return s.str();
}

// Records every drawing it is asked for.
class RecordingStyle : public Style {
  public:
    // Keeps a reference to calls, so the vector has to outlive every drawing made through this
    // style.
    explicit RecordingStyle(std::vector<std::string>& calls, bool* destroyed = nullptr)
      : calls(calls), destroyed(destroyed) {}
    // Touches only the flag and not calls: in Styled the vector is a member and is gone before the
    // base classes are destroyed.
    ~RecordingStyle() override {
      if(destroyed != nullptr)
        *destroyed = true;
    }

    using Style::draw;
    void draw(Painter&, const TextModel& t, Element e, const WidgetState& st, const Rect& r,
              const Extra&) const override {
      // The method is const but can still add an entry, because calls is a reference to a vector
      // held elsewhere.
      calls.push_back(describe(("text '" + t.text() + "'").c_str(), e, st, r));
    }
    void draw(Painter&, Button*, Element e, const WidgetState& st, const Rect& r, const Extra&) const override {
      calls.push_back(describe("button", e, st, r));
    }
    void draw(Painter&, ScrollBar*, Element e, const WidgetState& st, const Rect& r, const Extra&) const override {
      calls.push_back(describe("scroll", e, st, r));
    }
    void draw(Painter&, Label*, Element e, const WidgetState& st, const Rect& r, const Extra& x) const override {
      // A label's text arrives in the extra data, unlike that of the other widgets, which comes as
      // a TextModel.
      calls.push_back(describe(("label '" + std::string(x.text) + "'").c_str(), e, st, r));
    }
    void drawTextInput(Painter&, AbstractTextInput*, Element e, const WidgetState& st, const Rect& r,
                       const Extra&) const override {
      calls.push_back(describe("input", e, st, r));
    }
    // Records the dialog's rectangle and the size of the shaded area in place of the usual
    // rectangle, which is ignored here.
    void drawShadowPanel(Painter&, Widget*, Element e, const WidgetState& st, const Rect&, const Extra&,
                         const Rect& dialog, const Rect& shaded) const override {
      calls.push_back(describe("shadow", e, st, dialog) + " shading " + std::to_string(shaded.w) + "x" +
                      std::to_string(shaded.h));
    }
    void drawDropDownArrow(Painter&, Widget*, Element e, const WidgetState& st, const Rect& r,
                           const Extra&) const override {
      calls.push_back(describe("arrow", e, st, r));
    }
    void drawCheckIndicator(Painter&, CheckBox*, Element e, const WidgetState& st, const Rect& r,
                            const Extra&) const override {
      calls.push_back(describe("check", e, st, r));
    }
    void drawFlatPanel(Painter&, Widget*, Element e, const WidgetState& st, const Rect& r,
                       const Extra&) const override {
      calls.push_back(describe("flat", e, st, r));
    }
    void drawGroupPanel(Painter&, Widget*, Element e, const WidgetState& st, const Rect& r,
                        const Extra&) const override {
      calls.push_back(describe("group", e, st, r));
    }

  private:
    std::vector<std::string>& calls;
    bool*                     destroyed;
};

class Styled : public ::testing::Test, public UiTest::Harness {
  public:
    // The members are already constructed when this body runs, so the style gets a reference to a
    // living vector. The application takes over the style and deletes it.
    Styled() { Application::setStyle(new RecordingStyle(calls)); }

    // Paints the window and answers the calls the style received.
    std::vector<std::string> paint() {
      // Starts from an empty list and returns a copy, so one result stays intact when the window
      // is painted again.
      calls.clear();
      VectorImage image;
      window.dispatchPaintEvent(image, atlas);
      return calls;
    }

    std::vector<std::string> calls;
    TextureAtlas             atlas;
};

}

TEST_F(Styled, AButtonDrawsItsBackgroundWithItsStateThenItsText) {
  auto& b = window.addWidget(new Button("OK"));
  b.setGeometry(10, 10, 60, 27);
  b.setButtonType(WidgetState::T_FlatButton);
  // The rectangles are in the button's own coordinates, hence 0,0 although it sits at (10, 10).
  // The text is inset by 4 on the left and right: 60 - 8 = 52.
  EXPECT_EQ(paint(), (std::vector<std::string>{"button 1 type 2 0,0 60x27", "text 'OK' 2 type 2 4,0 52x27"}));
  input.move({20, 20});
  input.press({20, 20});
  // The move brings the hover, and the press adds both the pressed state and the focus. Only the
  // first call, the background, is compared.
  EXPECT_EQ(paint().front(), "button 1 type 2 hovered pressed focus 0,0 60x27");
  EXPECT_TRUE(b.isPressed());
  input.release({20, 20});
  EXPECT_FALSE(b.isPressed());
}

TEST_F(Styled, TheScrollHandleIsElement128) {
  auto& bar = window.addWidget(new ScrollBar(Vertical));
  bar.setGeometry(0, 0, 12, 100);
  bar.setRange(0, 100);
  // A page as long as the range makes the handle half of the 100 pixel track. At the maximum value
  // it lies against the lower end, from 50 to 100.
  bar.setPageSize(100);
  bar.setValue(100);
  EXPECT_EQ(paint(), (std::vector<std::string>{"scroll 1 type 0 0,0 12x100", "scroll 128 type 0 0,50 12x50"}));
}

TEST_F(Styled, EachWidgetReachesItsOwnDrawing) {
  auto& group = window.addWidget(new Panel());
  group.setGeometry(0, 0, 100, 100);
  // The element picks the drawing as well as the number: this panel reaches the group drawing,
  // while the one below keeps its default and reaches the flat one.
  group.setElement(Style::E_Group);
  auto& flat = window.addWidget(new Panel());
  flat.setGeometry(100, 0, 100, 100);
  auto& box = window.addWidget(new CheckBox("Solo"));
  box.setGeometry(0, 100, 100, 24);
  box.setChecked(true);
  auto& label = window.addWidget(new Label("Opacity"));
  label.setGeometry(0, 130, 100, 20);
  auto& edit = window.addWidget(new LineEdit());
  edit.setGeometry(0, 160, 100, 27);
  edit.setText("12");
  auto& combo = window.addWidget(new ComboBox());
  combo.setGeometry(0, 200, 100, 26);
  combo.setItems({"Normal"});
  // Falls inside the line edit, which covers y 160 to 187, so its two entries are the ones that
  // carry the focus.
  input.click({50, 170});

  // Follows the order in which the widgets were added, each with its background before its text.
  // The check mark is a 16 pixel square centred in the 24 pixel height, (24 - 16) / 2 = 4, and its
  // text has the remaining 100 - 24 = 76. The edit's text is inset by 4 on all sides, and the
  // combo box makes three calls: button, arrow and text.
  const std::vector<std::string> expected{
      "group 2 type 0 0,0 100x100",          "flat 1 type 0 0,0 100x100",
      "check 1 type 3 checked 4,4 16x16",    "text 'Solo' 2 type 3 checked 24,0 76x24",
      "label 'Opacity' 2 type 0 0,0 100x20", "input 1 type 0 focus 0,0 100x27",
      "text '12' 2 type 0 focus 4,4 92x19",  "button 1 type 0 0,0 100x26",
      "arrow 1 type 0 0,0 100x26",           "text 'Normal' 2 type 0 8,0 64x26",
  };
  EXPECT_EQ(paint(), expected);
}

TEST_F(Styled, AModalDialogIsFramedByTheStylesShadow) {
  Dialog d;
  d.resize(100, 60);
  std::vector<std::string> seen;
  const auto               id = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    // The call to exec blocks until the dialog closes, so the painting is posted to run inside the
    // modal loop, while the dialog is still open.
    Application::post([&] {
      seen = paint();
      // Ends the modal loop; without it exec would not return.
      d.close();
    });
  });
  d.exec();
  // The handler captures local variables by reference and the signal outlives the test, so it has
  // to be disconnected before they go.
  SystemApi::onModalLoopStarted().disconnect(id);
  ASSERT_EQ(seen.size(), 2u);
  // The dialog is centred in the shaded 400x300 area: (400 - 100) / 2 = 150 and (300 - 60) / 2 =
  // 120.
  EXPECT_EQ(seen[0], "shadow 1 type 0 focus 150,120 100x60 shading 400x300");
  // The dialog's own panel comes after the shadow and in its own coordinates, so it starts at 0,0.
  EXPECT_EQ(seen[1], "flat 1 type 0 focus 0,0 100x60");
}

TEST(StyleOwnership, TheApplicationDestroysItsStyle) {
  std::vector<std::string> calls;
  bool                     first = false, second = false;
  {
    // Declared before the application, which uses it, and so destroyed after it.
    ManualClock clock;
    Application app(&clock);
    Application::setStyle(new RecordingStyle(calls, &first));
    Application::setStyle(new RecordingStyle(calls, &second));
    EXPECT_TRUE(first) << "a replaced style is destroyed";
    EXPECT_FALSE(second);
    // A cast of the pointer gives null for another type, where a cast of the reference would
    // throw.
    EXPECT_NE(dynamic_cast<const RecordingStyle*>(&Application::style()), nullptr);
  }
  // The block has ended, so the application's destructor has run and taken the installed style
  // with it.
  EXPECT_TRUE(second);
  EXPECT_EQ(dynamic_cast<const RecordingStyle*>(&Application::style()), nullptr) << "the plain look without one";

  bool orphan = false;
  // The style is deleted during the call itself, so a caller must not keep the pointer it passed
  // in.
  Application::setStyle(new RecordingStyle(calls, &orphan));
  EXPECT_TRUE(orphan) << "without an application nothing can own it";
}
