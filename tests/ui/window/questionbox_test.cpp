/*
 * These tests run QuestionBox::ask, which returns once its modal loop ends, so the answer has to
 * come from inside that loop. The fixture hooks the signal for a started modal loop and posts a
 * callback to the application; the callback finds the box on the topmost overlay, records its size
 * and visible buttons, and hands it to the action the test stored beforehand. That action clicks a
 * button or closes the box, ask returns, and the test compares the answer with what was recorded.
 */
#include "tests/platform/ui/uifixture.h"

#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "ui/window/questionbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Runs QuestionBox::ask and, once its loop runs, looks at the box and acts on it.
struct AskTest : ::testing::Test {
    UiTest::Harness                   h;
    // Must be set before ask is called: the posted callback invokes it without a check, and
    // calling an empty std::function throws.
    std::function<void(QuestionBox&)> onShown;
    Signal<void(ModalLoop&)>::Id      hook = 0;
    // What the box showed: the texts of the visible buttons, left to right, and its size.
    std::vector<std::string> shownButtons;
    Size                     shownSize;

    AskTest() {
      h.window.resize(1200, 800);
      hook = SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        // Posting defers the work to the loop that is just starting, so the box is examined and
        // clicked while ask is waiting in it.
        Application::post([this] {
          auto& box = dynamic_cast<QuestionBox&>(h.window.overlay(h.window.overlaysCount() - 1).widget(0));
          shownSize = box.size();
          std::vector<std::pair<int, std::string>> visible;
          for(auto f : {QuestionBox::Yes, QuestionBox::No, QuestionBox::Ok, QuestionBox::Cancel}) {
            Button& b = box.button(f);
            if(b.isVisibleInTree())
              visible.emplace_back(b.mapToRoot(Point{}).x, b.text());
          }
          // Pairs compare by x first, so the texts end up in screen order whatever order the flags
          // are listed in above.
          std::sort(visible.begin(), visible.end());
          for(auto& v : visible)
            shownButtons.push_back(v.second);
          onShown(box);
        });
      });
    }
    // The signal is reached through SystemApi and outlives the fixture, while the callback holds
    // this, so it must not stay connected.
    ~AskTest() override { SystemApi::onModalLoopStarted().disconnect(hook); }

    void clickOn(QuestionBox::Flag f) {
      // The flag is captured by value because the click happens later, inside ask, when clickOn
      // has already returned.
      onShown = [this, f](QuestionBox& box) {
        Button& b = box.button(f);
        h.input.click(b.mapToRoot(Point{b.w() / 2, b.h() / 2}));
      };
    }
};

TEST_F(AskTest, ShowsTheMaskedButtonsAndAnswersThePressedOne) {
  struct Case {
      uint8_t                  mask;
      QuestionBox::Flag        press;
      std::vector<std::string> buttons;
  };
  // The mask is a sum of flags: 2 shows OK alone, and 13 = 8 + 4 + 1 shows the three others.
  const Case cases[] = {
      {2, QuestionBox::Ok, {"OK"}},
      {13, QuestionBox::Yes, {"Yes", "No", "Cancel"}},
      {13, QuestionBox::No, {"Yes", "No", "Cancel"}},
      {13, QuestionBox::Cancel, {"Yes", "No", "Cancel"}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + " pressing " + std::to_string(c.press));
    // The callback appends to the list, so texts of the previous case would otherwise remain in
    // front.
    shownButtons.clear();
    clickOn(c.press);
    EXPECT_EQ(QuestionBox::ask("Save changes to \"a.dmat\"?", c.mask), c.press);
    EXPECT_EQ(shownButtons, c.buttons);
    EXPECT_EQ(h.window.overlaysCount(), 0u);
  }
}

TEST_F(AskTest, ClosedWithoutAButtonAnswersCancel) {
  struct Case {
      const char*                       name;
      std::function<void(QuestionBox&)> close;
  };
  const Case cases[] = {
      {"Escape", [this](QuestionBox&) { h.input.key(Event::K_ESCAPE); }},
      {"closed by code", [](QuestionBox& box) { box.close(); }},
      {"window close request", [this](QuestionBox&) { h.window.requestClose(); }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    onShown = c.close;
    EXPECT_EQ(QuestionBox::ask(std::string("Unable to load project!"), 8 | 4), QuestionBox::Cancel);
  }
}

TEST_F(AskTest, SizeFollowsTheChildrenNotTheText) {
  // The probe is not shown; it only supplies the row height, spacing and margins, so the expected
  // height follows the style in use instead of fixed pixels.
  QuestionBox probe;
  const int   rowHeight = probe.button(QuestionBox::Yes).sizeHint().h;
  const int   expectedH = 128 + rowHeight + probe.spacing() + 2 * probe.margins().yMargin();
  struct Case {
      const char* name;
      std::string text;
  };
  const Case cases[] = {
      {"short", "Disk error"},
      {"2,000 characters", std::string(2000, 'W')},
      {"empty", ""},
      {"invalid UTF-8", std::string("bad \xC3\x28 \xFF\xFE text")},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clickOn(QuestionBox::Ok);
    EXPECT_EQ(QuestionBox::ask(c.text, QuestionBox::Ok), QuestionBox::Ok);
    // The same 500 px width and the same height are expected for 2,000 characters as for none.
    EXPECT_EQ(shownSize, Size(500, expectedH));
  }
}

}
