/*
 * Sends key presses through the harness's input to a window and counts how often each shortcut's
 * onActivated signal fires. A press is first offered to the focused widget, and a shortcut gets it
 * only if that widget doesn't accept it. Among shortcuts bound to the same key, the owner's
 * visibility and its place relative to the focus decide which one fires. A shortcut takes part for
 * as long as the object lives, so the tests use scopes to add and remove them.
 */
#include "uifixture.h"

#include "platform/ui/shortcut.h"

#include <gtest/gtest.h>

using namespace Tempest;

namespace {

class Shortcuts : public ::testing::Test, public UiTest::Harness {};

}

TEST_F(Shortcuts, CtrlSatisfiesModifier8And4OtherBitsMustMatch) {
  struct Case {
      uint8_t bound;
      uint8_t pressed;
      bool    fires;
  };
  // Command as the bound modifier is met by Ctrl as well, but a surplus Shift still spoils the
  // match, and a shortcut bound without modifiers doesn't fire while Ctrl is down.
  const Case cases[] = {
      {Event::M_Command, Event::M_Ctrl, true},
      {Event::M_Command, Event::M_Command, true},
      {Event::M_Ctrl, Event::M_Ctrl, true},
      {Event::M_Command, 0, false},
      {Event::M_Command, Event::M_Ctrl | Event::M_Shift, false},
      {Event::M_Command | Event::M_Shift, Event::M_Ctrl | Event::M_Shift, true},
      {0, Event::M_Ctrl, false},
      {0, 0, true},
      {Event::M_Alt, Event::M_Alt, true},
      {Event::M_Alt, Event::M_Alt | Event::M_Shift, false},
  };
  for(const auto& c : cases) {
    // Lives for one pass only, so the rows, which all use the same key, never compete with each
    // other.
    Shortcut s(window, c.bound, Event::K_S);
    int      fired = 0;
    s.onActivated.connect([&] { ++fired; });
    input.key(Event::K_S, c.pressed);
    EXPECT_EQ(fired, c.fires ? 1 : 0) << "bound " << int(c.bound) << " pressed " << int(c.pressed);
  }
}

TEST_F(Shortcuts, ATypedLetterAcceptedByAFocusedFieldDoesNotFire) {
  auto& field      = probe(window, "field", {0, 0, 100, 20});
  field.acceptKeys = true;
  Shortcut brush(window, 0, Event::K_B);
  int      fired = 0;
  brush.onActivated.connect([&] { ++fired; });

  field.setFocus(true);
  input.type("b");
  EXPECT_EQ(fired, 0);
  // The same key with nothing focused to accept it now reaches the shortcut, which shows that the
  // field held it back before.
  field.setFocus(false);
  input.type("b");
  EXPECT_EQ(fired, 1);
}

TEST_F(Shortcuts, AHiddenOwnerOrAncestorKeepsItsShortcutSilent) {
  auto&    editor = probe(window, "editor", {0, 0, 200, 200});
  auto&    view   = probe(editor, "view", {0, 0, 100, 100});
  Shortcut reset(view, 0, Event::K_1);
  int      fired = 0;
  reset.onActivated.connect([&] { ++fired; });

  editor.setVisible(false);
  input.key(Event::K_1);
  // Swaps the cases: first only the ancestor was hidden, now only the owner itself is.
  view.setVisible(false);
  editor.setVisible(true);
  input.key(Event::K_1);
  EXPECT_EQ(fired, 0);
  view.setVisible(true);
  input.key(Event::K_1);
  EXPECT_EQ(fired, 1);
}

TEST_F(Shortcuts, TheOwnerNearestTheFocusWinsThenTheNewest) {
  auto&                    left  = probe(window, "left", {0, 0, 100, 100});
  auto&                    right = probe(window, "right", {100, 0, 100, 100});
  auto&                    field = probe(right, "field", {0, 0, 50, 20});
  std::vector<std::string> fired;

  Shortcut onWindow(window, 0, Event::K_Delete);
  Shortcut onLeft(left, 0, Event::K_Delete);
  Shortcut onRight(right, 0, Event::K_Delete);
  onWindow.onActivated.connect([&] { fired.push_back("window"); });
  onLeft.onActivated.connect([&] { fired.push_back("left"); });
  onRight.onActivated.connect([&] { fired.push_back("right"); });

  // Going up from the field, right comes before the window, and left is not on that path at all.
  field.setFocus(true);
  input.key(Event::K_Delete);
  left.setFocus(true);
  input.key(Event::K_Delete);
  {
    // Same owner and same key as onLeft, so only age can decide. When the scope ends the older one
    // gets the key back.
    Shortcut newer(left, 0, Event::K_Delete);
    newer.onActivated.connect([&] { fired.push_back("newer"); });
    input.key(Event::K_Delete);
  }
  input.key(Event::K_Delete);
  // Four presses give four entries: a press fires one shortcut, not every one that matches.
  EXPECT_EQ(fired, (std::vector<std::string>{"right", "left", "newer", "left"}));
}

TEST_F(Shortcuts, ShortcutOfADestroyedOwnerNeverFires) {
  auto*    owner = &probe(window, "owner", {0, 0, 10, 10});
  Shortcut s(*owner, 0, Event::K_E);
  int      fired = 0;
  s.onActivated.connect([&] { ++fired; });
  // The owner pointer must not be used after this; the shortcut object itself outlives its owner
  // and reports null.
  window.removeWidget(owner);
  input.key(Event::K_E);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(s.owner(), nullptr);
}
