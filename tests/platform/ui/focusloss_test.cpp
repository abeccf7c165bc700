// The window losing the keyboard focus in the middle of a gesture: the window system never sends
// the releases, so the window sends them itself.

#include "tests/platform/ui/uifixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tempest;
using UiTest::Harness;
using UiTest::Probe;

namespace {

// Records key-ups, which Probe leaves out.
class KeyProbe : public Probe {
  public:
    using Probe::Probe;
    std::vector<Event::KeyType> ups;

  protected:
    void keyUpEvent(KeyEvent& e) override { ups.push_back(e.key); }
};

}

TEST(FocusLoss, ReleasesTheWidgetHoldingTheMouse) {
  Harness h;
  auto&   drag     = h.probe(h.window, "drag", {10, 10, 100, 100});
  drag.acceptPress = true;
  // The accepted press makes the widget the grabber, so the move to (300, 200), outside its 100 by
  // 100 area, still goes to it.
  h.window.mouseDown(50, 50, ButtonLeft);
  h.window.mouseMove(300, 200);
  ASSERT_EQ(h.window.mouseGrabber(), &drag);

  h.window.focusLost();
  EXPECT_EQ(h.window.mouseGrabber(), nullptr);
  // The logged position is in widget coordinates: 300 - 10 and 200 - 10 give 290,190.
  EXPECT_EQ(h.log.back(), "drag:up 290,190") << "the release comes where the pointer was last seen";

  // Nothing is held any more: a second loss sends nothing.
  const size_t n = h.log.size();
  h.window.focusLost();
  EXPECT_EQ(h.log.size(), n);
}

TEST(FocusLoss, SendsKeyUpsForTheKeysStillHeld) {
  Harness h;
  auto&   keys = h.window.addWidget(new KeyProbe(h.log, "keys"));
  keys.setGeometry(0, 0, 100, 100);
  keys.acceptKeys = true;
  keys.setFocus(true);

  h.window.keyDown(Event::K_LShift, {}, Event::M_Shift);
  h.window.keyDown(Event::K_RShift, {}, Event::M_Shift);
  h.window.keyDown(Event::K_A, "A", Event::M_Shift);
  h.window.keyUp(Event::K_A, Event::M_Shift);
  // Drops the key-up that A has just sent, so that the list holds nothing but what the focus loss
  // adds.
  keys.ups.clear();

  h.window.focusLost();
  std::vector<Event::KeyType> ups = keys.ups;
  // The order in which the two shifts are released is not part of the check, hence the sort.
  std::sort(ups.begin(), ups.end());
  EXPECT_EQ(ups, (std::vector<Event::KeyType>{Event::K_LShift, Event::K_RShift})) << "A was released already";

  keys.ups.clear();
  h.window.focusLost();
  EXPECT_TRUE(keys.ups.empty()) << "keys released once are not released again";
}

TEST(FocusLoss, AWidgetDestroyedByItsReleaseEndsTheReleases) {
  Harness h;
  auto*   drag      = &h.probe(h.window, "drag", {10, 10, 100, 100});
  drag->acceptPress = true;
  drag->onRelease   = [&]() { h.window.removeWidget(drag); };
  h.window.mouseDown(50, 50, ButtonLeft);
  // With two buttons down, one release is still due when the first removes the widget; sending it
  // to the old grabber would touch a widget that is gone.
  h.window.mouseDown(50, 50, ButtonRight);
  h.window.focusLost();
  EXPECT_EQ(h.window.mouseGrabber(), nullptr);
}
