// Text inputs driven through the window's real input path.

#include "fontpaths.h"
#include "uifixture.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textedit.h"
#include "platform/ui/textmodel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tempest;

namespace {

// Each test gets a new fixture object, so the harness's window, clock, driver and log start afresh
// every time.
class TextInputs : public ::testing::Test, public UiTest::Harness {
  public:
    // A line edit at (10, 10) that records its signals, focused by a click.
    template <class Input = LineEdit>
    Input& field() {
      auto& f = window.addWidget(new Input());
      f.setGeometry(10, 10, 200, 27);
      f.onTextChanged.connect([this](const std::string& s) { log.push_back("changed:" + s); });
      f.onTextEdited.connect([this](const std::string& s) { log.push_back("edited:" + s); });
      // The click comes after the geometry is set, since (20, 20) must fall inside the box from
      // (10, 10) to (210, 37) for the keys that follow to reach this input.
      input.click({20, 20});
      return f;
    }
};

}

TEST_F(TextInputs, SetTextIsNotAnEditButTypingIs) {
  auto& f = field();
  f.setText("ab");
  EXPECT_EQ(log, (UiTest::EventLog{"changed:ab"}));
  log.clear();
  input.type("c");
  EXPECT_EQ(log, (UiTest::EventLog{"changed:abc", "edited:abc"}));
  log.clear();
  f.setText("abc");
  EXPECT_TRUE(log.empty()) << "the same text is no change";
}

TEST_F(TextInputs, SelectAllThenAKeyReplacesTheSelection) {
  auto& f = field();
  f.setText("hello");
  input.key(Event::K_A, Event::M_Ctrl);
  input.type("x");
  EXPECT_EQ(f.text(), "x");
}

TEST_F(TextInputs, EnterEmitsOnlyItsOwnSignalOnALineEdit) {
  auto& f = field();
  f.setText("42");
  log.clear();
  std::vector<std::string> entered;
  f.onEnter.connect([&](const std::string& s) { entered.push_back(s); });
  input.key(Event::K_Return);
  EXPECT_EQ(entered, (std::vector<std::string>{"42"}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(f.text(), "42");
}

TEST_F(TextInputs, EnterStartsANewLineInATextEdit) {
  // Up keeps the caret's distance from the left edge, which needs a font to measure.
  Application::setFont(Font(ZorvaTest::lightFace()));
  auto& f = field<TextEdit>();
  input.type("a");
  input.key(Event::K_Return);
  input.type("b");
  EXPECT_EQ(f.text(), "a\nb");
  // The caret stands after "b" at offset 3. Up takes it to the line above at about the same
  // distance, after "a" at offset 1, so "c" gives "ac\nb" and not "ca\nb".
  input.key(Event::K_Up);
  input.type("c");
  EXPECT_EQ(f.text(), "ac\nb");
}

TEST_F(TextInputs, ATextEditScrollsToKeepTheCaretInView) {
  Application::setFont(Font(ZorvaTest::lightFace()));
  auto& f = field<TextEdit>();
  f.resize(200, 60);
  f.setText("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9");
  // The caret is on the last line: a click at the top of the input lands on a late line.
  input.click({20, 15});
  // A line is a letter, a digit and a newline, three bytes, but for the last, which has no
  // newline. Offset 21 starts l7 (21 / 3 = 7) and the end of the text, 29, still gives 9.
  const size_t line = f.textModel().cursor() / 3;
  EXPECT_GE(line, 7u);
  EXPECT_LT(line, 10u);
  // Home of the text brings the first line back.
  input.key(Event::K_Home, Event::M_Ctrl);
  // Ctrl+Home alone would already put the caret at 0, so the view is tested by a second click at
  // the same point: it lands on l0, offsets 0 to 2, only if the text has scrolled back.
  input.click({20, 15});
  EXPECT_LT(f.textModel().cursor(), 3u);
}

TEST_F(TextInputs, CaretAndErasingWorkByCodePoint) {
  auto& f = field();
  input.type("aé");
  ASSERT_EQ(f.text(), "a\xC3\xA9");
  input.key(Event::K_Back);
  EXPECT_EQ(f.text(), "a");

  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one.
  f.setText("a\xC3\xA9"
            "b");
  // From the end, offset 4, the first Left goes over "b" to 3 and the second over both bytes of
  // "é" to 1.
  input.key(Event::K_Left);
  input.key(Event::K_Left);
  EXPECT_EQ(f.textModel().cursor(), 1u);
  input.key(Event::K_Delete);
  EXPECT_EQ(f.text(), "ab");

  f.setText("x\xE2\x82\xAC"
            "y");
  input.key(Event::K_Left);
  input.key(Event::K_Left, Event::M_Shift);
  EXPECT_EQ(f.textModel().selectedText(), "\xE2\x82\xAC");
  input.key(Event::K_C, Event::M_Ctrl);
  EXPECT_EQ(SystemApi::clipboard().text(), "\xE2\x82\xAC");
  input.key(Event::K_X, Event::M_Ctrl);
  EXPECT_EQ(f.text(), "xy");
}

TEST_F(TextInputs, UndoAndRedoFollowTheSwitch) {
  auto& f = field();
  input.type("ab");
  // Two typed letters are two undo steps, even when sent in one call: undoing once leaves "a".
  input.key(Event::K_Z, Event::M_Ctrl);
  EXPECT_EQ(f.text(), "a");
  input.key(Event::K_Y, Event::M_Ctrl);
  EXPECT_EQ(f.text(), "ab");

  f.setUndoRedoEnabled(false);
  input.type("c");
  log.clear();
  input.key(Event::K_Z, Event::M_Ctrl);
  EXPECT_EQ(f.text(), "abc");
  EXPECT_TRUE(log.empty());
}

TEST_F(TextInputs, PasteInsertsTheClipboardText) {
  struct Case {
      const char* clipboard;
      const char* lineEdit;
      const char* textEdit;
  };
  // A line edit keeps what comes before the first line break, be it \n or \r\n, so "\ncut" leaves
  // it empty, while a text edit keeps the breaks as they came. The stray byte FF becomes U+FFFD,
  // three bytes, in both.
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"one\ntwo", "one", "one\ntwo"},
      {"cr\r\nlf", "cr", "cr\r\nlf"},
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
      {"\ncut", "", "\ncut"},
  };
  auto& line = field();
  auto& text = window.addWidget(new TextEdit());
  text.setGeometry(10, 100, 200, 80);
  for(const Case& c : cases) {
    SystemApi::clipboard().setText(c.clipboard);
    line.setText("");
    line.setFocus(true);
    input.key(Event::K_V, Event::M_Ctrl);
    EXPECT_EQ(line.text(), c.lineEdit) << c.clipboard;
    text.setText("");
    text.setFocus(true);
    input.key(Event::K_V, Event::M_Ctrl);
    EXPECT_EQ(text.text(), c.textEdit) << c.clipboard;
  }
}

TEST_F(TextInputs, AReadOnlyInputSelectsAndCopiesButTakesNoEdits) {
  auto& text = field<TextEdit>();
  text.setText("keep\nme");
  text.setReadOnly(true);
  log.clear();
  SystemApi::clipboard().setText("pasted");
  const struct {
      const char*           name;
      std::function<void()> act;
  } edits[] = {
      {"typing", [&] { input.type("x"); }},
      {"Return", [&] { input.key(Event::K_Return); }},
      {"Backspace", [&] { input.key(Event::K_Back); }},
      {"Delete", [&] { input.key(Event::K_Delete); }},
      {"paste", [&] { input.key(Event::K_V, Event::M_Ctrl); }},
      {"cut",
       [&] {
         // Without a selection the cut might leave the text alone for that reason and prove
         // nothing about read-only inputs.
         input.key(Event::K_A, Event::M_Ctrl);
         input.key(Event::K_X, Event::M_Ctrl);
       }},
      {"undo", [&] { input.key(Event::K_Z, Event::M_Ctrl); }},
  };
  for(const auto& e : edits) {
    e.act();
    EXPECT_EQ(text.text(), "keep\nme") << e.name;
  }
  EXPECT_TRUE(log.empty());
  input.key(Event::K_A, Event::M_Ctrl);
  input.key(Event::K_C, Event::M_Ctrl);
  EXPECT_EQ(SystemApi::clipboard().text(), "keep\nme");
}

TEST_F(TextInputs, AnInstalledClipboardIsUsed) {
  struct Recording : Clipboard {
      std::string text() const override { return "from the system"; }
  };
  SystemApi::setClipboard(std::make_unique<Recording>());
  auto& f = field();
  input.key(Event::K_V, Event::M_Ctrl);
  // Uninstalled at once, since the clipboard is set through a static function and would otherwise
  // outlive this test.
  SystemApi::setClipboard(nullptr);
  EXPECT_EQ(f.text(), "from the system");
}

TEST_F(TextInputs, AnOverrideFiltersKeysBeforeTheBaseHandling) {
  class Digits : public LineEdit {
    protected:
      void keyDownEvent(KeyEvent& e) override {
        // Code 0 goes through so that keys without a character still reach the line edit. For
        // "1a2" the "a" lies outside 0 to 9 and returns before the base sees it, leaving "12".
        if(e.code != 0 && (e.code < U'0' || e.code > U'9'))
          return;
        LineEdit::keyDownEvent(e);
      }
  };
  auto& f = field<Digits>();
  input.type("1a2");
  EXPECT_EQ(f.text(), "12");
}

TEST(TextModel, PositionsStayOnCodePointBoundaries) {
  struct Case {
      size_t asked;
      size_t got;
  };
  // "a", "é" (2 bytes), "€" (3 bytes), "b"
  TextModel  m("a\xC3\xA9\xE2\x82\xAC"
                "b");
  // The characters start at 0, 1, 3 and 6 and the text ends at 7. An offset inside a character
  // goes back to its start (2 to 1, 5 to 3) and one past the end is held at 7.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 7}, {99, 7}};
  for(const Case& c : cases) {
    m.setCursor(c.asked);
    EXPECT_EQ(m.cursor(), c.got) << c.asked;
  }
  m.setCursor(0);
  m.moveRight();
  m.moveRight(true);
  m.moveRight(true);
  EXPECT_EQ(m.selectedText(), "\xC3\xA9\xE2\x82\xAC");
  m.moveLeft();
  EXPECT_EQ(m.cursor(), 1u) << "left without shift goes to the selection's start";
  EXPECT_FALSE(m.hasSelection());
}

TEST(TextModel, InvalidTextIsReplacedOnTheWayIn) {
  EXPECT_EQ(sanitizeUtf8("ok"), "ok");
  EXPECT_EQ(sanitizeUtf8("\xEF\xBF\xBD"), "\xEF\xBF\xBD");
  EXPECT_EQ(sanitizeUtf8("a\xC3"), "a\xEF\xBF\xBD");
  // These bytes follow the three-byte pattern but encode a surrogate, which UTF-8 does not allow,
  // so each byte is replaced on its own.
  EXPECT_EQ(sanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  TextModel m;
  m.insert("x\x80y");
  EXPECT_EQ(m.text(), "x\xEF\xBF\xBDy");
}
