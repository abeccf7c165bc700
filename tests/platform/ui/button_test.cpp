// Buttons and check boxes driven through the window.

#include "uifixture.h"

#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"

#include <gtest/gtest.h>

using namespace Tempest;

namespace {

class Buttons : public ::testing::Test, public UiTest::Harness {};

}

TEST_F(Buttons, AClickIsALeftPressAndAReleaseInside) {
  auto& b = window.addWidget(new Button("OK"));
  b.setGeometry(10, 10, 80, 27);
  int clicks = 0;
  b.onClick.connect([&] { ++clicks; });

  input.click({20, 20});
  EXPECT_EQ(clicks, 1);
  // The press lands on the button, but a release at 200,200 is beyond its 80 by 27 area, so the
  // count stays.
  input.drag({20, 20}, {200, 200});
  EXPECT_EQ(clicks, 1) << "released outside";
  input.click({20, 20}, ButtonRight);
  EXPECT_EQ(clicks, 1) << "the right button does not click";
  input.key(Event::K_Space);
  EXPECT_EQ(clicks, 2) << "space clicks the focused button";
  b.setEnabled(false);
  input.click({20, 20});
  EXPECT_EQ(clicks, 2);
}

TEST_F(Buttons, ACheckBoxReportsOnlyTheUsersToggles) {
  auto& box = window.addWidget(new CheckBox("Skybox"));
  box.setGeometry(10, 10, 100, 24);
  std::vector<bool> states;
  box.onStateChanged.connect([&](bool on) { states.push_back(on); });
  // Setting the state from code changes it silently; the two clicks then toggle true to false and
  // back, which gives the two reported values.
  box.setChecked(true);
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(states.empty());
  input.click({20, 20});
  input.click({20, 20});
  EXPECT_EQ(states, (std::vector<bool>{false, true}));
  EXPECT_TRUE(box.isChecked());
  EXPECT_GE(box.sizeHint().w, 24) << "the indicator is part of the hint";
}

TEST_F(Buttons, AnOverriddenClickRunsBeforeTheSignal) {
  class Header : public Button {
    public:
      bool collapsed = false;

    protected:
      // The override flips the state and only then calls the base, which emits onClick; a slot
      // therefore reads the new value. Without the base call no slot would run.
      void emitClick() override {
        collapsed = !collapsed;
        Button::emitClick();
      }
  };
  auto&             h = window.addWidget(new Header());
  std::vector<bool> seen;
  h.setGeometry(0, 0, 100, 20);
  h.onClick.connect([&] { seen.push_back(h.collapsed); });
  // The first click turns collapsed from false to true before the slot copies it.
  input.click({5, 5});
  EXPECT_EQ(seen, (std::vector<bool>{true}));
}
