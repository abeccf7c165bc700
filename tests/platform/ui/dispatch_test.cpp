/*
 * Checks how the window turns raw mouse and key input into events for widgets. An event goes to
 * the topmost widget under the pointer, or to the focused one for keys, and moves on while it is
 * not accepted. Whoever accepts a press holds the mouse until the release. The probes log what
 * they are offered and take only what their accept flags allow, so an expected log spells out both
 * the route and the local coordinates.
 */
#include "uifixture.h"

#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"

#include <gtest/gtest.h>

using namespace Tempest;
using UiTest::EventLog;

namespace {

class Dispatch : public ::testing::Test, public UiTest::Harness {};

}

TEST_F(Dispatch, DragAndReleaseOutsideThePressedWidgetStillReachIt) {
  auto& button                                           = probe(window, "button", {10, 10, 50, 20});
  probe(window, "other", {100, 100, 50, 50}).acceptPress = true;
  button.acceptPress                                     = true;

  input.press({20, 15});
  input.move({120, 120});  // over another widget
  input.move({1000, -50}); // outside the window
  // Coordinates stay relative to the button at 10,10 even out here: 1000,-50 becomes 990,-60.
  input.release({1000, -50});
  EXPECT_EQ(log, (EventLog{"button:down 10,5", "button:drag 110,110", "button:drag 990,-60", "button:up 990,-60"}));
  EXPECT_EQ(window.mouseGrabber(), nullptr);
}

TEST_F(Dispatch, UnacceptedPressReachesTheParentInItsCoordinates) {
  auto& parent = probe(window, "parent", {100, 50, 200, 200});
  probe(parent, "child", {10, 20, 50, 50});
  parent.acceptPress = true;

  input.press({115, 75});
  // The child sits at 110,70 in the window, so 115,75 is 5,5 there and 15,25 in the parent.
  EXPECT_EQ(log, (EventLog{"child:down 5,5", "parent:down 15,25"}));
  EXPECT_EQ(window.mouseGrabber(), &parent);
  EXPECT_EQ(parent.mapToRoot({15, 25}), (Point{115, 75}));
}

TEST_F(Dispatch, PressOverAnEmptyWidgetStackedOnASiblingReachesTheSibling) {
  auto& canvas = probe(window, "canvas", {0, 0, 400, 300});
  probe(window, "spacer", {0, 0, 400, 100}); // later sibling, painted above the canvas
  canvas.acceptPress = true;

  input.press({50, 50});
  EXPECT_EQ(log, (EventLog{"spacer:down 50,50", "canvas:down 50,50"}));
}

TEST_F(Dispatch, HiddenAndDisabledWidgetsAreNotOffered) {
  auto& under       = probe(window, "under", {0, 0, 100, 100});
  // Added later, so it lies on top and would be offered both clicks if hiding and disabling did
  // not rule it out.
  auto& above       = probe(window, "above", {0, 0, 100, 100});
  under.acceptPress = above.acceptPress = true;
  above.setVisible(false);
  input.click({5, 5});
  above.setVisible(true);
  above.setEnabled(false);
  input.click({6, 6});
  EXPECT_EQ(log, (EventLog{"under:down 5,5", "under:up 5,5", "under:down 6,6", "under:up 6,6"}));
}

TEST_F(Dispatch, WheelIgnoredByAChildReachesItsParent) {
  auto& panel = probe(window, "panel", {0, 0, 200, 200});
  probe(panel, "header", {0, 0, 200, 30});
  panel.acceptWheel = true;
  // Two steps back are logged as -200, 100 per step.
  input.wheel({10, 10}, -2);
  EXPECT_EQ(log, (EventLog{"header:wheel -200", "panel:wheel -200"}));
}

TEST_F(Dispatch, HoverFollowsTheWidgetThatAcceptsMoves) {
  auto& a = probe(window, "a", {0, 0, 100, 100});
  auto& b = probe(window, "b", {200, 0, 100, 100});
  probe(window, "passive", {0, 200, 100, 100});
  a.acceptMove = b.acceptMove = true;

  input.move({10, 10});
  input.move({20, 20});
  input.move({210, 10});
  // The passive probe does not accept moves, so b is left and nothing is entered.
  input.move({10, 210});
  EXPECT_EQ(log, (EventLog{"a:enter", "a:leave", "b:enter", "b:leave"}));
  EXPECT_EQ(window.hoveredWidget(), nullptr);
}

TEST_F(Dispatch, EnterAndLeaveStayBalancedWhenTheHoveredWidgetIsHiddenOrDestroyed) {
  auto& panel    = probe(window, "panel", {0, 0, 200, 200});
  auto& row      = probe(panel, "row", {0, 0, 200, 20});
  row.acceptMove = true;

  input.move({5, 5});
  // Hiding the parent is enough to end the hover of the row inside it, without waiting for another
  // move.
  panel.setVisible(false);
  EXPECT_EQ(window.hoveredWidget(), nullptr);
  panel.setVisible(true);
  input.move({6, 6});
  // The row must get its leave before it dies; panel and row are dangling references from here on.
  window.removeWidget(&panel); // destroys the hovered row with it
  EXPECT_EQ(window.hoveredWidget(), nullptr);
  auto& next      = probe(window, "next", {0, 0, 50, 50});
  next.acceptMove = true;
  input.move({7, 7});
  EXPECT_EQ(log, (EventLog{"row:enter", "row:leave", "row:enter", "row:leave", "next:enter"}));
}

TEST_F(Dispatch, FocusOutPrecedesFocusInAndClickFocusComesBeforeTheHandler) {
  auto& a        = probe(window, "a", {0, 0, 100, 100});
  auto& b        = probe(window, "b", {200, 0, 100, 100});
  auto& codeOnly = probe(window, "code", {0, 200, 100, 100});
  a.setFocusPolicy(ClickFocus);
  b.setFocusPolicy(ClickFocus);
  codeOnly.setFocusPolicy(TabFocus);

  a.setFocus(true);
  // Focus moves before the press is delivered, so a handler already sees its widget focused: a
  // loses it, b gains it, then b gets the press.
  input.press({210, 10});
  input.press({10, 210}); // a tab-focus widget does not take the focus on a press
  EXPECT_EQ(log, (EventLog{"a:focus-in", "a:focus-out", "b:focus-in", "b:down 10,10", "code:down 10,10"}));
  EXPECT_TRUE(b.hasFocus());
  EXPECT_EQ(window.focusWidget(), &b);
}

TEST_F(Dispatch, ASecondPressWithin400msAnd4pxIsADoubleClick) {
  auto& w       = probe(window, "w", {0, 0, 100, 100});
  w.acceptPress = true;

  struct Case {
      uint64_t gapMs;
      Point    second;
      bool     isDouble;
  };
  // Both limits are inclusive: 400 ms and 4 px still count, 401 ms or 5 px do not.
  const Case cases[] = {
      {300, {14, 10}, true},   {400, {10, 14}, true},  {401, {10, 10}, false},
      {1000, {10, 10}, false}, {100, {15, 10}, false},
  };
  for(const auto& c : cases) {
    log.clear();
    // The long pause keeps the first press from pairing with the last click of the previous case.
    clock.advance(5000);
    window.mouseDown(10, 10, ButtonLeft);
    window.mouseUp(10, 10, ButtonLeft);
    clock.advance(c.gapMs);
    window.mouseDown(c.second.x, c.second.y, ButtonLeft);
    window.mouseUp(c.second.x, c.second.y, ButtonLeft);
    const bool sawDouble = std::find(log.begin(), log.end(), "w:double") != log.end();
    EXPECT_EQ(sawDouble, c.isDouble) << "gap " << c.gapMs << " at " << c.second.x << "," << c.second.y;
  }
  // The driver's clicks are a second apart unless it is asked for a double click.
  log.clear();
  input.click({10, 10});
  input.click({10, 10});
  input.doubleClick({10, 10});
  EXPECT_EQ(std::count(log.begin(), log.end(), "w:double"), 1);
}

TEST_F(Dispatch, KeysGoToTheFocusThenUpItsAncestors) {
  auto& form      = probe(window, "form", {0, 0, 200, 200});
  auto& field     = probe(form, "field", {0, 0, 100, 20});
  form.acceptKeys = true;
  field.setFocus(true);
  // Drops the focus-in entry, so the log holds just the key: first the field, which declines it,
  // then the form.
  log.clear();
  input.key(Event::K_Return);
  EXPECT_EQ(log, (EventLog{"field:key 18 0 0", "form:key 18 0 0"}));
}

TEST_F(Dispatch, KeyCharacterIsDroppedWithCtrlOrAltButKeptWithAltGr) {
  auto& field      = probe(window, "field", {0, 0, 100, 20});
  field.acceptKeys = true;
  field.setFocus(true);
  log.clear();
  window.keyDown(Event::K_A, "a");
  window.keyDown(Event::K_A, "a", Event::M_Command);
  window.keyDown(Event::K_A, "a", Event::M_Alt);
  // The last argument marks AltGr. It keeps the character when Alt is the only modifier, but here
  // Ctrl is held too and the character is logged as 0. In the next call 64 appears twice: once as
  // the key code and once as the code of @.
  window.keyDown(Event::K_Q, "@", Event::M_Alt | Event::M_Ctrl, true);
  window.keyDown(Event::K_Q, "@", Event::M_Alt, true);
  window.keyDown(Event::K_E, "\xE2\x82\xAC"); // the euro sign
  EXPECT_EQ(log, (EventLog{"field:key 48 97 0", "field:key 48 0 4", "field:key 48 0 2", "field:key 64 0 6",
                           "field:key 64 64 2", "field:key 52 8364 0"}));
}

TEST_F(Dispatch, OverlayIsHitFirstAndAPressOutsideItsChildrenReachesIt) {
  auto& canvas       = probe(window, "canvas", {0, 0, 400, 300});
  canvas.acceptPress = true;

  struct Palette : UiOverlay {
      EventLog* log = nullptr;
      void      mouseDownEvent(MouseEvent&) override { log->push_back("overlay:down"); }
  };
  auto* overlay     = new Palette();
  // Set before any input, since the handler writes through this pointer.
  overlay->log      = &log;
  auto& panel       = probe(*overlay, "panel", {50, 50, 100, 100});
  panel.acceptPress = true;
  SystemApi::addOverlay(overlay);
  EXPECT_EQ(overlay->rect(), (Rect{0, 0, 400, 300}));

  input.click({60, 60});
  // The panel does not reach 300,250, so the overlay itself takes the press and the canvas below
  // stays untouched.
  input.click({300, 250});
  EXPECT_EQ(log, (EventLog{"panel:down 10,10", "panel:up 10,10", "overlay:down"}));

  delete overlay; // removes it and its children
  EXPECT_EQ(window.overlaysCount(), 0u);
  log.clear();
  input.click({60, 60});
  EXPECT_EQ(log, (EventLog{"canvas:down 60,60", "canvas:up 60,60"}));
}

TEST_F(Dispatch, CursorFollowsTheHoveredWidget) {
  auto& edge      = probe(window, "edge", {0, 0, 10, 300});
  // Hover goes to widgets that accept moves, and the cursor comes from the hovered widget; without
  // this flag the shape would not show.
  edge.acceptMove = true;
  edge.setCursorShape(CursorShape::SizeHor);
  input.move({5, 100});
  EXPECT_EQ(window.currentCursor(), CursorShape::SizeHor);
  // At x = 200 no widget is hovered, so the default arrow returns.
  input.move({200, 100});
  EXPECT_EQ(window.currentCursor(), CursorShape::Arrow);
}

TEST_F(Dispatch, PressedAndHoveredStatesFollowTheMouse) {
  auto& b       = probe(window, "b", {0, 0, 100, 100});
  b.acceptPress = b.acceptMove = true;
  input.move({5, 5});
  EXPECT_TRUE(b.widgetState().hovered);
  input.press({5, 5});
  EXPECT_TRUE(b.widgetState().pressed);
  input.release({5, 5});
  EXPECT_FALSE(b.widgetState().pressed);
}
