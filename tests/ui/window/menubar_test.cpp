/*
 * Opens the menu bar's menus with real clicks and checks their rows and the operations they call.
 * A menu runs its own modal loop, so the click that opens it returns only after the menu has
 * closed. The fixture therefore posts a function from the loop-started signal, which copies the
 * rows into shown and then hands them to onShown. A test must set onShown before opening a menu,
 * and onShown must close that menu with Escape or by choosing a row, or the open call never
 * returns. The results are read once it has.
 */
#include "tests/app/tempdir.h"
#include "tests/platform/ui/uifixture.h"

#include "app/settings.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "ui/window/applicationactions.h"
#include "ui/window/menubar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Keeps the names in call order, so comparing the whole list catches a wrong, a missing and a
// repeated call alike.
struct CountingActions : ApplicationActions {
    std::vector<std::string> calls;
    void                     openProjectDialog() override { calls.push_back("openProjectDialog"); }
    void                     newItem() override { calls.push_back("newItem"); }
    void                     save() override { calls.push_back("save"); }
    void                     exportItem() override { calls.push_back("exportItem"); }
    void                     undo() override { calls.push_back("undo"); }
    void                     redo() override { calls.push_back("redo"); }
    void                     showSettings() override { calls.push_back("showSettings"); }
    void                     showHelp() override { calls.push_back("showHelp"); }
    bool                     canUndo() const override { return applies; }
    bool                     canRedo() const override { return applies; }
    bool                     canExport() const override { return applies; }
    // Whether undo, redo and export have something to act on.
    bool applies = true;
};

// Visits children in order and stops at each item button, so a row's index in out is its position
// in the menu. The tests pick rows by that index.
void collectRows(Widget& w, std::vector<Menu::ItemButton*>& out) {
  if(auto* b = dynamic_cast<Menu::ItemButton*>(&w)) {
    out.push_back(b);
    return;
  }
  for(size_t i = 0; i < w.widgetsCount(); ++i)
    collectRows(w.widget(i), out);
}

// A copy of what a test compares after the menu has closed, when the buttons themselves may no
// longer be used.
struct Row {
    std::string text, extra;
    Size        size;
    // The menu level holding the row.
    Size menuSize;
};

// A menu bar in a window; a click on one of its buttons runs the menu, and onShown looks at
// the open menu's rows and acts on them.
struct MenuBarTest : ::testing::Test {
    TempDir                                              dir;
    Settings                                             settings{dir / "settings.json"};
    UiTest::Harness                                      h;
    CountingActions                                      actions;
    MenuBar*                                             bar = nullptr;
    std::vector<Row>                                     shown;
    // Calling it while empty would throw, so it has to be set before the first open. The row
    // pointers passed in are meant for use during the call only.
    std::function<void(std::vector<Menu::ItemButton*>&)> onShown;
    Signal<void(ModalLoop&)>::Id                         hook = 0;

    MenuBarTest() {
      h.window.resize(800, 600);
      bar = &h.window.addWidget(new MenuBar(actions, settings, Application::font(), Icon()));
      bar->setGeometry(0, 0, 400, 27);
      hook = SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        // Posted rather than run directly, so that it executes as an event of the menu's own loop.
        Application::post([this] {
          std::vector<Menu::ItemButton*> rows;
          // The last overlay is the topmost one, which is the menu just opened.
          collectRows(h.window.overlay(h.window.overlaysCount() - 1), rows);
          // Each opening replaces the previous rows, so shown describes the latest menu only.
          shown.clear();
          for(auto* r : rows)
            shown.push_back({r->text(), r->extraText(), r->size(), r->owner()->size()});
          onShown(rows);
        });
      });
    }
    // The signal outlives the fixture and its handler captures this, so the handler must go with
    // it.
    ~MenuBarTest() override { SystemApi::onModalLoopStarted().disconnect(hook); }

    // Blocks until onShown has closed the menu.
    void open(MenuBar::Which which) {
      Button& b = bar->button(which);
      h.input.click(b.mapToRoot(Point{b.w() / 2, b.h() / 2}));
    }
    // Clicks the middle of the row in root coordinates and does not check whether it is enabled,
    // which lets a test click a greyed row on purpose.
    void clickRow(std::vector<Menu::ItemButton*>& rows, size_t i) {
      h.input.click(rows[i]->mapToRoot(Point{rows[i]->w() / 2, rows[i]->h() / 2}));
    }
};

TEST_F(MenuBarTest, MenusShowTheirEntriesWithShortcutTexts) {
  struct Case {
      MenuBar::Which                                   which;
      std::vector<std::pair<std::string, std::string>> rows;
  };
  const Case cases[] = {
      {MenuBar::FileMenu,
       {{"Open project", "Ctrl + O"}, {"New item", "Ctrl + N"}, {"Save", "Ctrl + S"}, {"Export", "Ctrl + E"}}},
      {MenuBar::EditMenu, {{"Undo", "Ctrl + Z"}, {"Redo", "Ctrl + Y"}}},
      {MenuBar::MoreMenu, {{"Settings", ""}, {"Help", "F1"}}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(int(c.which));
    // Escape closes the menu without choosing, which is why no call may be recorded below.
    onShown = [this](std::vector<Menu::ItemButton*>&) { h.input.key(Event::K_ESCAPE); };
    open(c.which);
    // Stops the test on a wrong count, because the loop below indexes both lists with the same i.
    ASSERT_EQ(shown.size(), c.rows.size());
    for(size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].text, c.rows[i].first);
      EXPECT_EQ(shown[i].extra, c.rows[i].second);
      EXPECT_GE(shown[i].menuSize.w, MenuBar::MinMenuWidth);
      EXPECT_GE(shown[i].size.h, MenuBar::MinItemHeight);
    }
    EXPECT_EQ(h.window.overlaysCount(), 0u);
    EXPECT_TRUE(actions.calls.empty());
  }
}

TEST_F(MenuBarTest, EveryEntryCallsItsOperationAndClosesTheMenu) {
  struct Case {
      MenuBar::Which which;
      size_t         row;
      const char*    call;
  };
  const Case cases[] = {
      {MenuBar::FileMenu, 0, "openProjectDialog"}, {MenuBar::FileMenu, 1, "newItem"},  {MenuBar::FileMenu, 2, "save"},
      {MenuBar::FileMenu, 3, "exportItem"},        {MenuBar::EditMenu, 0, "undo"},     {MenuBar::EditMenu, 1, "redo"},
      {MenuBar::MoreMenu, 0, "showSettings"},      {MenuBar::MoreMenu, 1, "showHelp"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Leaves only this case's call in the list, so the comparison below is exact.
    actions.calls.clear();
    // No Escape is needed here, as choosing a row also closes the menu. Capturing c by reference
    // is fine because open returns within the same iteration.
    onShown = [this, &c](std::vector<Menu::ItemButton*>& rows) { clickRow(rows, c.row); };
    open(c.which);
    EXPECT_EQ(actions.calls, std::vector<std::string>{c.call});
    EXPECT_EQ(h.window.overlaysCount(), 0u);
  }
}

TEST_F(MenuBarTest, ActionsThatCannotApplyNowAreGreyedAndChooseNothing) {
  actions.applies = false;
  struct Case {
      MenuBar::Which    which;
      std::vector<bool> enabled;
  };
  // With applies false, Export is the one greyed row of the File menu: row 3 is false while rows 0
  // to 2 stay true. The More menu has no row that depends on it.
  const Case cases[] = {{MenuBar::FileMenu, {true, true, true, false}},
                        {MenuBar::EditMenu, {false, false}},
                        {MenuBar::MoreMenu, {true, true}}};
  for(const Case& c : cases) {
    SCOPED_TRACE(int(c.which));
    std::vector<bool> enabled;
    onShown = [&](std::vector<Menu::ItemButton*>& rows) {
      // r has to be a reference to the element, since its address minus the start of the vector
      // gives the row's index, 3 for Export. A copied pointer would have an unrelated address.
      for(Menu::ItemButton* r : rows) {
        enabled.push_back(r->isEnabled());
        if(!r->isEnabled())
          clickRow(rows, size_t(&r - rows.data()));
      }
      // A click on a greyed row leaves the menu open, so it still has to be closed.
      h.input.key(Event::K_ESCAPE);
    };
    open(c.which);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(h.window.overlaysCount(), 0u);
  }
}

TEST_F(MenuBarTest, TextsFollowTheBindingsWhenTheMenuOpensButHelpStaysF1) {
  // Control and command together show Ctrl once; Ctrl, Alt, Shift in that order.
  settings.shortcuts[SA_Undo] = 0x4900 | 4 | 8 | 2 | 1;
  // The one handler serves all three openings. The bar was built before the bindings changed, so
  // the new texts show that they are read at opening time.
  onShown                     = [this](std::vector<Menu::ItemButton*>&) { h.input.key(Event::K_ESCAPE); };
  open(MenuBar::EditMenu);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].extra, "Ctrl + Alt + Shift + Z");

  // None of the low modifier bits used above is set, so the text is the key alone, with no prefix
  // and no plus sign.
  settings.shortcuts[SA_OpenProject] = 0x3E00;
  open(MenuBar::FileMenu);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].extra, "O");
  open(MenuBar::MoreMenu);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].extra, "F1");
}

TEST_F(MenuBarTest, BarIsAtMost27HighAndFitsItsButtons) {
  EXPECT_EQ(bar->maxSize().h, 27);
  EXPECT_EQ(bar->sizePolicy().typeH, Fixed);
  EXPECT_EQ(bar->sizePolicy().typeV, Preferred);
  const Button& file     = bar->button(MenuBar::FileMenu);
  const Button& edit     = bar->button(MenuBar::EditMenu);
  const Button& more     = bar->button(MenuBar::MoreMenu);
  // A button takes the larger of its hint and its minimum, so the sum has to use the same rule.
  auto          width    = [](const Widget& w) { return std::max(w.sizeHint().w, w.minSize().w); };
  // Three buttons in a row have two gaps between them, hence twice the spacing, plus the left and
  // right margins.
  const int     expected = width(file) + width(edit) + width(more) + 2 * bar->spacing() + bar->margins().xMargin();
  EXPECT_EQ(bar->sizeHint().w, expected);
  // Guards the sum above, which would also hold if the buttons had no width at all.
  EXPECT_GT(file.sizeHint().w, 0);
}

}
