/*
 * Checks that out-of-range positions, buttons, keys and text are dropped or replaced before a
 * widget sees them. The probes are set to accept the input under test and log it, so the log shows
 * exactly what the window let through.
 */
#include "uifixture.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Tempest;

namespace {

class BadInput : public ::testing::Test, public UiTest::Harness {};

}

TEST_F(BadInput, EventsOutsideTheWindowAreIgnored) {
  auto& all       = probe(window, "all", {0, 0, 400, 300});
  all.acceptPress = all.acceptMove = all.acceptWheel = true;
  // The window is 400 by 300 and its far edges are exclusive, so x = 400 and y = 300 are already
  // outside.
  const Point outside[] = {{-1, 0}, {400, 10}, {10, 300}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
  for(const Point& p : outside) {
    window.mouseDown(p.x, p.y, ButtonLeft);
    window.mouseUp(p.x, p.y, ButtonLeft);
    window.mouseMove(p.x, p.y);
    window.mouseWheel(p.x, p.y, INT_MIN);
  }
  EXPECT_TRUE(log.empty());
  window.mouseDown(0, 0, ButtonLeft);
  window.mouseMove(INT_MAX, INT_MIN); // a held mouse follows, clamped far from overflow
  window.mouseUp(INT_MAX, INT_MIN, ButtonLeft);
  EXPECT_EQ(log, (UiTest::EventLog{"all:down 0,0", "all:drag 16777216,-16777216", "all:up 16777216,-16777216"}));
}

TEST_F(BadInput, UnknownButtonsAndKeyCodesAreDropped) {
  auto& all       = probe(window, "all", {0, 0, 400, 300});
  all.acceptPress = all.acceptKeys = true;
  all.setFocus(true);
  // Taking the focus is logged too, so that entry goes before the keys are sent.
  log.clear();
  window.mouseDown(5, 5, MouseButton(0));
  window.mouseDown(5, 5, MouseButton(9));
  window.keyDown(Event::KeyType(500));
  window.keyDown(Event::K_Last);
  // Text saves an unknown key: the code becomes 0 and the character 120, an x, still arrives.
  window.keyDown(Event::KeyType(60000), "x");
  EXPECT_EQ(log, (UiTest::EventLog{"all:key 0 120 0"}));
}

TEST_F(BadInput, InvalidUtf8BecomesTheReplacementCharacter) {
  auto& field      = probe(window, "field", {0, 0, 100, 20});
  field.acceptKeys = true;
  field.setFocus(true);
  log.clear();
  window.keyDown(Event::K_A, "\xC3");         // truncated
  window.keyDown(Event::K_A, "\xED\xA0\x80"); // a UTF-16 surrogate
  window.keyDown(Event::K_A, "\xC0\xAF");     // overlong
  window.keyDown(Event::K_A, "\xFF");
  for(const auto& line : log)
    EXPECT_EQ(line, "field:key 48 65533 0");
  EXPECT_EQ(log.size(), 4u);
  // Only the last entry is checked, the one for the stray byte.
  input.type("\xF0\x9F\x98\x80\xFF"); // an emoji, then garbage
  EXPECT_EQ(log.back(), "field:key 0 65533 0");
}
