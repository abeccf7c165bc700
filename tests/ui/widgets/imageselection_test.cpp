/*
 * Exercises two editing widgets in a headless window: a slot that takes one project image by drop
 * or import, and an editable list of enumeration names. Each fixture connects the widget's signals
 * to a log of short words, so comparing the log checks which signals fired, how often and in what
 * order. Input arrives as a drop event handed straight to the slot, as clicks and keys sent
 * through the window, or as direct calls on the widget. Tests that need project images open the
 * user project first, because tiles and references are looked up in its workspace.
 */
#include "app/foundation/itemstorage.h"
#include "headless.h"
#include "itemfixture.h"

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/enumedit.h"
#include "ui/widgets/imageselection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;
using ZorvaTest::ProjectItems;

namespace {

class ImageSlot : public ::testing::Test {
  protected:
    Headless                 ui;
    ProjectItems             items;
    std::vector<std::string> log;
    ImageSelection*          slot = nullptr;

    void SetUp() override {
      slot = &ui.place(new ImageSelection("Texture"), 0, 0, 300, 27);
      slot->onValueChanged.connect([this] { log.push_back("value"); });
      slot->onEdited.connect([this] { log.push_back("edited"); });
    }

    // Calls the slot's handler directly, so no drag is simulated and hit testing plays no part.
    // The cast is there because the event takes a mutable widget pointer, while tests pass
    // temporary tiles by const reference; the tile lives until the call returns.
    void drop(const Widget& dragged) {
      DropOverEvent e(const_cast<Widget*>(&dragged), Point{4, 4});
      slot->slot().dropEvent(e);
    }
};

TEST_F(ImageSlot, DropsTakeImagesOnly) {
  items.openUserProject();
  for(const char* other : {"user:meshes/robot.dmat", "user:meshes", "user:hdri/sky.hdr"}) {
    drop(*items.tile(other));
    EXPECT_TRUE(log.empty()) << other;
  }
  // A widget that is not an item tile at all must be refused as quietly as a tile of the wrong
  // kind.
  Widget plain;
  drop(plain);
  EXPECT_TRUE(log.empty());

  drop(*items.tile("user:images/wood.png"));
  EXPECT_EQ(log, (std::vector<std::string>{"value", "edited"}));
  EXPECT_EQ(slot->texture(), items.item("user:images/wood.png"));
  EXPECT_EQ(slot->slot().shownText(), "wood.png");

  // Dropping the image already held still counts as a user edit, but the value has not changed, so
  // only "edited" is logged.
  log.clear();
  drop(*items.tile("user:images/wood.png"));
  EXPECT_EQ(log, (std::vector<std::string>{"edited"}));
}

TEST_F(ImageSlot, AStaleTileChangesNothing) {
  items.openUserProject();
  // The index 1073741824 lies far beyond the handful of items in the workspace, like a tile whose
  // item has since gone.
  ProjectItemView stale(1u << 30);
  drop(stale);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(slot->texture(), ProjectItem());
}

TEST_F(ImageSlot, SetterEmitsOnlyTheValueSignal) {
  items.openUserProject();
  slot->setTexture(items.item("user:images/stone.png"));
  // The repeated image adds nothing to the log, so one "value" stands for both calls.
  slot->setTexture(items.item("user:images/stone.png"));
  EXPECT_EQ(log, (std::vector<std::string>{"value"}));
}

TEST_F(ImageSlot, ClearOnAnEmptySlotOnlyReportsTheEdit) {
  slot->clear();
  EXPECT_EQ(log, (std::vector<std::string>{"edited"}));
  EXPECT_EQ(slot->slot().shownText(), "no texture");
}

TEST_F(ImageSlot, ImportCopiesIntoTheUserProjectAndTakesTheCopy) {
  items.openUserProject();
  items.chooser.answer = {items.dir.write("outside/bricks.png", "x")};
  ui.click(slot->slot());
  EXPECT_EQ(items.chooser.calls, 1);
  EXPECT_FALSE(items.chooser.multiSelect);
  EXPECT_EQ(log, (std::vector<std::string>{"value", "edited"}));
  EXPECT_EQ(slot->texture().name(), "bricks.png");
  EXPECT_TRUE(std::filesystem::exists(items.dir / "user/images/bricks.png"));
}

TEST_F(ImageSlot, ImportDoesNothingWhenCancelledOrWithoutAUserProject) {
  // An answer is ready here, so the zero call count shows that import stops before asking for a
  // file when no user project is open.
  items.chooser.answer = {items.dir.write("outside/bricks.png", "x")};
  slot->importImage();
  EXPECT_EQ(items.chooser.calls, 0);

  items.openUserProject();
  // An empty list of paths is how the chooser reports a cancelled dialog.
  items.chooser.answer.clear();
  slot->importImage();
  EXPECT_EQ(items.chooser.calls, 1);
  EXPECT_TRUE(log.empty());
}

// The file chooser runs the event loop, in which the panel holding the slot may be made again
// (a graph read again from its file): the image is still copied, and the slot gone takes nothing.
TEST_F(ImageSlot, ASlotGoneWhileTheChooserIsShownTakesNothing) {
  items.openUserProject();
  items.chooser.answer     = {items.dir.write("outside/bricks.png", "x")};
  // Runs inside openFiles, before the answer is returned, so the slot is destroyed while its own
  // click is still being handled. Clearing the pointer lets the test confirm that the hook ran.
  items.chooser.whileShown = [this] {
    delete slot;
    slot = nullptr;
  };
  ui.click(slot->slot());
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(std::filesystem::exists(items.dir / "user/images/bricks.png"));
}

TEST_F(ImageSlot, PollsOnlyWhileTheImageHasNoStatus) {
  items.openUserProject();
  slot->setTexture(items.item("user:images/wood.png"));
  // No loader runs here: the image waits for its content, so the slot keeps polling.
  EXPECT_TRUE(slot->slot().isPolling());
  // A picture that failed to load never arrives: the slot stops asking.
  slot->texture().storageRef().setStatus(-1);
  EXPECT_FALSE(slot->slot().isPolling());
  slot->setTexture(ProjectItem());
  EXPECT_FALSE(slot->slot().isPolling());
}

// ---- enumeration lists ----

class EnumList : public ::testing::Test {
  protected:
    Headless                 ui;
    std::vector<std::string> log;
    EnumEdit*                list = nullptr;

    void SetUp() override {
      list = &ui.place(new EnumEdit(), 0, 0, 300, 300);
      list->onValueChanged.connect([this] { log.push_back("value"); });
      list->onResize.connect([this] { log.push_back("resize"); });
    }
    // The row at i, once the view has rebuilt.
    EnumEdit::Element& row(size_t i) {
      // Rows are rebuilt from the event loop, so pending events must run before a row is looked
      // up. A child of another type makes the reference cast throw std::bad_cast.
      Tempest::Application::processEvents();
      return dynamic_cast<EnumEdit::Element&>(list->list().centralWidget().widget(i));
    }
};

TEST_F(EnumList, AddOnAnEmptyList) {
  EXPECT_EQ(list->countLabel().text(), "Total elements = 0");
  // Taken before the click, since the hint must grow with the new row for the "resize" signal to
  // be of use to a parent.
  const int before = list->sizeHint().h;
  ui.click(list->addButton());
  EXPECT_EQ(list->items(), (std::vector<std::string>{"New element"}));
  EXPECT_EQ(list->countLabel().text(), "Total elements = 1");
  EXPECT_EQ(log, (std::vector<std::string>{"value", "resize"}));
  EXPECT_GT(list->sizeHint().h, before);
  EXPECT_EQ(row(0).edit().text(), "New element");
}

TEST_F(EnumList, TypingRenamesWithoutRebuildingTheRows) {
  list->setItems({"low", "high"});
  EXPECT_TRUE(log.empty());
  // Kept only for its address: row() runs pending events again at the end, so a rebuild queued by
  // typing would have taken place before the comparison.
  Widget* first = &row(0);
  row(1).edit().setFocus(true);
  // Moves the cursor behind the text, so that the typed "!" turns "high" into "high!".
  ui.window.keyDown(Event::K_End);
  ui.window.keyDown(Event::K_A, "!");
  EXPECT_EQ(list->items(), (std::vector<std::string>{"low", "high!"}));
  EXPECT_EQ(log, (std::vector<std::string>{"value"}));
  EXPECT_EQ(&row(0), first);
}

TEST_F(EnumList, RemovingARowFromItsOwnButton) {
  list->setItems({"a", "b", "c"});
  ui.click(row(1).removeButton());
  EXPECT_EQ(list->items(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(log, (std::vector<std::string>{"value", "resize"}));
  EXPECT_EQ(list->countLabel().text(), "Total elements = 2");
  // "c" moved from index 2 to 1 when "b" went, so the rebuilt second row must show it.
  EXPECT_EQ(row(1).edit().text(), "c");
}

TEST_F(EnumList, SetItemsIsSilent) {
  list->setItems({"x"});
  list->setItems(list->items());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(list->countLabel().text(), "Total elements = 1");
}

}
