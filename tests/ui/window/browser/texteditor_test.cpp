/*
 * Checks a read-only text view that depends on content arriving later. textItem writes a file and
 * wraps it in a ProjectItem, and deliverText then plays the loader's part by handing the text to
 * the item's storage. Until that happens open fails, so a test that needs an open editor must
 * deliver the text first.
 */
#include "tests/app/workspacefixture.h"
#include "tests/platform/ui/uifixture.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "platform/ui/textedit.h"
#include "ui/window/browser/texteditor.h"

#include <gtest/gtest.h>

namespace {

struct TextEditorTest : WorkspaceTest {
    UiTest::Harness h;

    ProjectItem textItem(const std::string& rel, const std::string& onDisk) {
      return ProjectItem(ws->itemStorage({}, dir.write(rel, onDisk)), 0, 0);
    }
    // What the loader would deliver for the item.
    static void deliverText(const ProjectItem& it, std::string text) {
      // Passes the storage's own last write time along with the text, so the delivery carries the
      // time the storage already holds.
      ItemContent r;
      r.text         = std::move(text);
      ItemStorage& s = it.storageRef();
      s.applyText(std::move(r), s.lastWriteTime());
    }
};

TEST_F(TextEditorTest, OpensOnlyOnceTheTextHasArrived) {
  const ProjectItem notes = textItem("notes.txt", "first line\nsecond line");
  TextEditor        editor;
  // The first request finds no text and posts exactly one load job. CountingWorkers records the
  // job, and the text arrives only through deliverText below.
  EXPECT_EQ(editor.requestContent(notes), nullptr);
  EXPECT_EQ(workers->posted(CountingWorkers::Load, notes), 1);
  EXPECT_FALSE(editor.open(notes));
  EXPECT_EQ(editor.textBox().text(), "");

  deliverText(notes, "first line\nsecond line");
  EXPECT_NE(editor.requestContent(notes), nullptr);
  ASSERT_TRUE(editor.open(notes));
  EXPECT_EQ(editor.textBox().text(), "first line\nsecond line");
  EXPECT_EQ(editor.title(), "notes.txt");
  EXPECT_EQ(editor.createTool(0), nullptr);
}

TEST_F(TextEditorTest, TextBoxFillsTheEditorInsideMarginsOf16) {
  TextEditor editor;
  EXPECT_EQ(editor.margins(), Tempest::Margin(0));
  EXPECT_EQ(editor.textBox().margins(), Tempest::Margin(16));
  EXPECT_EQ(editor.textBox().textInset(), 16);
  EXPECT_TRUE(editor.textBox().isReadOnly());
}

TEST_F(TextEditorTest, TypingChangesNothingAndTheEditorIsNeverModified) {
  const ProjectItem notes = textItem("notes.txt", "hello");
  deliverText(notes, "hello");
  auto& editor = h.window.addWidget(new TextEditor());
  editor.setGeometry(0, 0, 400, 300);
  ASSERT_TRUE(editor.open(notes));
  int changes = 0;
  editor.changed.connect([&] { ++changes; });

  // The point lies well inside the 400 by 300 editor and its margins of 16, so the keys that
  // follow are aimed at the text box.
  h.input.click({100, 100});
  h.input.type("typed");
  h.input.key(Tempest::Event::K_Back);
  h.input.key(Tempest::Event::K_Return);
  EXPECT_EQ(editor.textBox().text(), "hello");
  EXPECT_FALSE(editor.isModified());

  // None of these calls may touch the file or emit changed, even straight after the attempted
  // typing.
  editor.save();
  editor.undo();
  editor.redo();
  editor.exportItem();
  EXPECT_EQ(readFile(notes.path()), "hello");
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(editor.isModified());
}

}
