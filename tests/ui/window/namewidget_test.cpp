/*
 * Drives a name field with simulated keys and checks what it reports, and when. The fixture joins
 * both of the widget's signals into the harness's one log, so a test compares the order of the
 * reports as well as their content: the text comes first, then the edit. Tests that first fill the
 * field or type into it clear the log before the step they check, because setText and typing are
 * logged too.
 */
#include "tests/platform/ui/uifixture.h"

#include "ui/window/namewidget.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tempest;
using UiTest::EventLog;

namespace {

struct NameTest : ::testing::Test {
    UiTest::Harness h;
    NameWidget&     name = h.window.addWidget(new NameWidget("Title"));

    NameTest() {
      name.setGeometry(10, 10, 300, name.sizeHint().h);
      name.onTextChanged.connect([this](const std::string& t) { h.log.push_back("text " + t); });
      // Return and leaving the field give final, a keystroke does not; the suffix makes the two
      // differ in the log.
      name.onEdited.connect([this](const std::string& t, bool final) {
        h.log.push_back("edited " + t + (final ? " final" : " typing"));
      });
      name.nameEdit().setFocus(true);
    }
};

TEST_F(NameTest, TypingReportsEveryKeystrokeThenReturnTheFinalName) {
  h.input.type("ab");
  EXPECT_EQ(h.log, (EventLog{"text a", "edited a typing", "text ab", "edited ab typing"}));
  h.log.clear();
  h.input.key(Event::K_Return);
  EXPECT_EQ(h.log, (EventLog{"text ab", "edited ab final"}));
  h.log.clear();
  // Leaving the field after the final report says nothing more.
  name.nameEdit().setFocus(false);
  EXPECT_EQ(h.log, EventLog{});
}

TEST_F(NameTest, LeavingTheFieldAfterTypingReportsTheFinalName) {
  h.input.type("x");
  h.log.clear();
  name.nameEdit().setFocus(false);
  EXPECT_EQ(h.log, (EventLog{"text x", "edited x final"}));
}

TEST_F(NameTest, EraseKeysAreEditsToo) {
  name.setText("abc");
  h.log.clear();
  // End puts the caret behind the "c", so Backspace has a character to remove.
  h.input.key(Event::K_End);
  h.input.key(Event::K_Back);
  EXPECT_EQ(h.log, (EventLog{"text ab", "edited ab typing"}));
}

TEST_F(NameTest, KeysThatEditNothingReportNothing) {
  struct Case {
      const char*    name;
      Event::KeyType key;
  };
  const Case cases[] = {
      {"Return without typing", Event::K_Return},
      {"left arrow", Event::K_Left},
      {"right arrow", Event::K_Right},
      {"up arrow", Event::K_Up},
      {"Home", Event::K_Home},
      {"Escape", Event::K_ESCAPE},
  };
  name.setText("abc");
  // Between "a" and "b" the caret has room to move either way.
  name.nameEdit().setCursorPosition(1);
  h.log.clear();
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.input.key(c.key);
    EXPECT_EQ(h.log, EventLog{});
  }
  // The arrows did not move the caret: typing goes where it was.
  h.input.type("X");
  EXPECT_EQ(name.text(), "aXbc");
}

TEST_F(NameTest, SetTextEmitsOnlyTextChanged) {
  h.input.type("q");
  h.log.clear();
  name.setText("Base colour");
  EXPECT_EQ(h.log, (EventLog{"text Base colour"}));
  EXPECT_FALSE(name.nameEdit().isEdited());
  // Nothing typed since: Return reports nothing.
  h.input.key(Event::K_Return);
  // The one entry left is setText's own report, since the log was not cleared after it.
  EXPECT_EQ(h.log.size(), 1u);
}

}
