/*
 * Runs modal dialogs and menus by letting the modal loop itself drive the input. exec blocks until
 * its loop ends, so a test registers a script first and then enters the loop, which runs the
 * script from within. The script has to do something that ends the loop. Afterwards the event log,
 * the counters and the overlays left on the window are checked. A menu or dialog opened inside
 * another starts a nested loop and so runs the script again.
 */
#include "uifixture.h"

#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"

#include <gtest/gtest.h>

using namespace Tempest;

namespace {

class Dialogs : public ::testing::Test, public UiTest::Harness {
  public:
    // Runs fn at the start of every modal loop, through posted work as a test script would; it
    // replaces the previous script.
    template <class F>
    void script(F&& fn) {
      // fn is posted rather than called, so it runs as work of the loop that has just started. It
      // is copied, but whatever it captured by reference has to live until that loop ends.
      SystemApi::onModalLoopStarted().disconnect(id);
      id = SystemApi::onModalLoopStarted().connect([this, fn](ModalLoop&) { Application::post(fn); });
    }
    // The signal belongs to SystemApi and not to the fixture, so a connection left behind would
    // post a script whose references point into a finished test.
    ~Dialogs() override { SystemApi::onModalLoopStarted().disconnect(id); }

  private:
    Signal<void(ModalLoop&)>::Id id = 0;
};

class Question : public Dialog {
  public:
    bool stayOpen = false;
    int  asked    = 0;

  protected:
    // Accepting the event means the request was dealt with and the dialog stays; leaving it alone
    // lets the dialog close.
    void closeEvent(CloseEvent& e) override {
      ++asked;
      if(stayOpen)
        e.accept();
    }
};

}

TEST_F(Dialogs, ModalDialogCentresItselfAndKeepsInputFromTheTreeBelow) {
  auto& canvas       = probe(window, "canvas", {0, 0, 400, 300});
  canvas.acceptPress = true;
  Shortcut save(canvas, Event::M_Command, Event::K_S);
  int      saved = 0;
  save.onActivated.connect([&] { ++saved; });

  Question q;
  q.setSizeHint(100, 50);
  script([&] {
    // Centred: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
    EXPECT_EQ(q.rect(), (Rect{150, 125, 100, 50}));
    EXPECT_TRUE(q.hasFocus());
    input.click({10, 10});
    input.key(Event::K_S, Event::M_Ctrl);
    input.key(Event::K_ESCAPE);
  });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.asked, 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(window.overlaysCount(), 0u);
  EXPECT_EQ(q.owner(), nullptr);
  input.click({10, 10});
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Dialogs, AcceptedCloseEventKeepsTheDialogOpen) {
  Question q;
  q.stayOpen = true;
  q.resize(50, 50);
  script([&] {
    input.key(Event::K_ESCAPE);
    EXPECT_TRUE(q.isOpen());
    // close does not ask, so it ends the loop even with stayOpen set, and asked remains at the one
    // request from Escape.
    q.close();
  });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.asked, 1);
  EXPECT_FALSE(q.isOpen());
}

TEST_F(Dialogs, PopupClosesOnAPressOutside) {
  Question popup;
  popup.setPopup(true);
  popup.setGeometry(10, 10, 50, 50);
  auto& inside       = probe(popup, "inside", {0, 0, 50, 50});
  inside.acceptPress = true;
  script([&] {
    input.click({20, 20});
    EXPECT_TRUE(popup.isOpen());
    input.click({300, 200});
  });
  popup.exec();
  EXPECT_EQ(log, (UiTest::EventLog{"inside:down 10,10", "inside:up 10,10"}));
  EXPECT_EQ(popup.asked, 1);
}

TEST_F(Dialogs, NestedDialogsAndExitFromTheInnerOneEndsBoth) {
  Question outer, inner;
  outer.resize(100, 100);
  inner.resize(50, 50);
  int loops = 0;
  script([&] {
    // The first run happens in the outer loop and blocks in the inner exec, whose own loop
    // triggers the second run. The exit there unwinds both, and the outer exec gives -1 instead of
    // the 0 of a close.
    if(++loops == 1)
      inner.exec();
    else
      SystemApi::exit();
  });
  EXPECT_EQ(outer.exec(), -1);
  EXPECT_EQ(loops, 2);
  EXPECT_FALSE(inner.isOpen());
  EXPECT_EQ(app.exec(), 0);
}

TEST(Dialog, WithoutAWindowExecReturnsAtOnce) {
  ManualClock clock;
  Application app(&clock);
  Dialog      d;
  EXPECT_EQ(d.exec(), -1);
  EXPECT_EQ(d.owner(), nullptr);
}

TEST_F(Dialogs, TheWindowGoingAwayDuringExecHandsTheDialogBack) {
  auto*    second = new Window(200, 200);
  Question q;
  q.resize(20, 20);
  // Nothing closes the dialog here: the loss of its window ends exec. The dialog is a local of the
  // test, so the window must let go of it and not destroy it.
  script([&] { delete second; });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.owner(), nullptr);
}

TEST_F(Dialogs, CloseNeverAsksButEscapeAndTheWindowsCloseRequestDo) {
  Question q;
  q.resize(60, 40);
  script([&] { q.close(); });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.asked, 0);

  int rounds = 0;
  script([&] {
    if(++rounds == 1) {
      q.stayOpen = true;
      // Either way the request returns false and the window stays. The first is accepted in
      // closeEvent and leaves the dialog open, the second closes it, which makes asked 2.
      EXPECT_FALSE(window.requestClose()) << "the dialog takes the request";
      EXPECT_TRUE(q.isOpen());
      q.stayOpen = false;
      EXPECT_FALSE(window.requestClose());
    }
  });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.asked, 2);
  EXPECT_TRUE(window.isVisible()) << "the window stays open";
}

TEST_F(Dialogs, ANonModalPopupClosesAndLetsThePressThrough) {
  auto& canvas       = probe(window, "canvas", {0, 0, 400, 300});
  canvas.acceptPress = true;
  Question popup;
  popup.setPopup(true);
  popup.setModal(false);
  popup.setGeometry(10, 10, 50, 50);
  // One press does two jobs: it asks the popup to close and goes on to the canvas, where a modal
  // popup would swallow it.
  script([&] { input.click({300, 200}); });
  popup.exec();
  EXPECT_EQ(popup.asked, 1);
  EXPECT_EQ(log, (UiTest::EventLog{"canvas:down 300,200", "canvas:up 300,200"}));
}

TEST_F(Dialogs, ShowEventPlacesTheDialog) {
  class Placed : public Dialog {
    protected:
      // Without this override the 30 by 30 dialog would be centred at 185,135; the position set
      // here has to survive the opening.
      void showEvent() override { setPosition(5, 7); }
  };
  Placed d;
  d.resize(30, 30);
  Rect shown;
  script([&] {
    shown = d.rect();
    d.close();
  });
  d.exec();
  EXPECT_EQ(shown, (Rect{5, 7, 30, 30}));
}

namespace {

// The menu of the tests: three items, the second with two sub-items.
struct MenuFixture {
    Menu                     menu;
    std::vector<std::string> chosen;

    // The slots hold this, so a fixture must stay where it was built. The name is compared as a
    // std::string because comparing two char pointers would not compare the text.
    MenuFixture() {
      for(const char* name : {"Open", "Recent", "Quit"}) {
        auto& item = menu.addItem(name, name == std::string("Quit") ? "Ctrl+Q" : "");
        item.onActivated.connect([this, name] { chosen.push_back(name); });
      }
      for(const char* name : {"a.rpro", "b.rpro"}) {
        auto& sub = menu.item(1).addItem(name);
        sub.onActivated.connect([this, name] { chosen.push_back(name); });
      }
    }
};

// The centre of row i of the menu's level l (0 the menu, 1 its open sub-menu), in the window.
Point rowCentre(Window& window, size_t level, size_t i) {
  // The last overlay is taken as the menu's; its children are the open levels and theirs are the
  // rows. A sub-menu has to be open before level 1 is asked for.
  Widget& l = window.overlay(window.overlaysCount() - 1).widget(level);
  Widget& r = l.widget(i);
  return r.mapToRoot(Point{r.w() / 2, r.h() / 2});
}

}

TEST_F(Dialogs, MenuExecReturnsAfterAChoice) {
  auto& owner = window.addWidget(new Button("File"));
  owner.setGeometry(10, 10, 80, 27);
  MenuFixture m;
  m.menu.setMinimumWidth(200);
  Rect level;
  script([&] {
    level = window.overlay(0).widget(0).rect();
    input.click(rowCentre(window, 0, 2));
  });
  // The point is relative to the owner: 0,27 in a button at 10,10 puts the menu at 10,37.
  m.menu.exec(owner, Point{0, owner.h()});
  EXPECT_EQ(m.chosen, (std::vector<std::string>{"Quit"}));
  EXPECT_EQ(level.x, 10);
  EXPECT_EQ(level.y, 37);
  EXPECT_EQ(level.w, 200);
  EXPECT_FALSE(m.menu.isOpen());
  EXPECT_EQ(window.overlaysCount(), 0u);
}

TEST_F(Dialogs, MenuOpensASubMenuAndChoosesFromIt) {
  auto& owner = window.addWidget(new Button("File"));
  owner.setGeometry(10, 10, 80, 27);
  MenuFixture m;
  size_t      levels = 0;
  script([&] {
    input.move(rowCentre(window, 0, 1));
    levels = window.overlay(0).widgetsCount();
    input.click(rowCentre(window, 1, 1));
  });
  m.menu.exec(owner, Point{0, owner.h()});
  EXPECT_EQ(levels, 2u);
  EXPECT_EQ(m.chosen, (std::vector<std::string>{"b.rpro"}));
}

TEST_F(Dialogs, MenuClosesOnEscapeAndOnAPressOutside) {
  auto& canvas       = probe(window, "canvas", {0, 0, 400, 300});
  canvas.acceptPress = true;
  MenuFixture m;
  for(const bool escape : {true, false}) {
    script([&] {
      if(escape)
        input.key(Event::K_ESCAPE);
      else
        input.click({390, 290});
    });
    m.menu.exec(canvas, Point{20, 20});
    EXPECT_TRUE(m.chosen.empty());
    EXPECT_EQ(window.overlaysCount(), 0u);
  }
  EXPECT_TRUE(log.empty()) << "the press outside the menu does not reach the window";
}

TEST_F(Dialogs, AButtonOpensItsMenuOnARightPress) {
  auto& owner = window.addWidget(new Button("Slot"));
  owner.setGeometry(10, 10, 80, 27);
  auto* menu    = new Menu();
  int   cleared = 0, clicks = 0;
  menu->addItem("clear").onActivated.connect([&] { ++cleared; });
  owner.setMenu(menu);
  owner.onClick.connect([&] { ++clicks; });
  script([&] {
    // The user lets go of the button while the menu is shown, then chooses.
    input.release({20, 20}, ButtonRight);
    input.click(rowCentre(window, 0, 0));
  });
  // The press only queues the menu. processEvents below opens it, runs its loop with the script
  // inside, and returns after the choice.
  input.press({20, 20}, ButtonRight);
  EXPECT_EQ(cleared, 0) << "the menu opens once the press has been handled";
  Application::processEvents();
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(window.mouseGrabber(), nullptr);
  input.click({20, 20});
  EXPECT_EQ(clicks, 1);
}

TEST_F(Dialogs, AMenuSubclassMakesItsOwnRows) {
  class BarMenu : public Menu {
    public:
      int made = 0;

    protected:
      // An override also wires its row: the click has to activate the item and close the menu, or
      // exec would not return. The slots refer to item, so it must outlive the row.
      ItemButton* createItem(Item& item) override {
        ++made;
        auto* b = new ItemButton(item);
        b->setMargins(Margin(16, 16, 8, 8));
        b->setMinimumSize(0, 30);
        b->onClick.connect([this, &item] {
          item.onActivated();
          close();
        });
        b->onSubMenu.connect([this, &item, b] { openSubMenu(item, *b); });
        return b;
      }
  };
  auto& owner = window.addWidget(new Button("Edit"));
  owner.setGeometry(10, 10, 80, 27);
  BarMenu menu;
  int     undone = 0;
  menu.addItem("Undo", "Ctrl+Z").onActivated.connect([&] { ++undone; });
  menu.addItem("Redo", "Ctrl+Y");
  Margin margins;
  script([&] {
    margins = window.overlay(0).widget(0).widget(0).margins();
    input.click(rowCentre(window, 0, 0));
  });
  menu.exec(owner, Point{0, owner.h()}, true);
  EXPECT_EQ(menu.made, 2);
  EXPECT_EQ(margins, Margin(16, 16, 8, 8));
  EXPECT_EQ(undone, 1);
}

TEST_F(Dialogs, MenuKeysMoveChooseAndOpenSubMenus) {
  auto& owner = window.addWidget(new Button("File"));
  owner.setGeometry(10, 10, 80, 27);
  MenuFixture         m;
  std::vector<size_t> levels;
  script([&] {
    // Down goes from no row to Open and then to Recent, and Right opens its sub-menu, giving two
    // levels.
    input.key(Event::K_Down);
    input.key(Event::K_Down);
    input.key(Event::K_Right);
    levels.push_back(window.overlay(0).widgetsCount());
    input.key(Event::K_Left);
    Application::processEvents();
    levels.push_back(window.overlay(0).widgetsCount());
    // Right selects the first sub-item, a.rpro, as it opens the level, so a single Down reaches
    // b.rpro.
    input.key(Event::K_Right);
    input.key(Event::K_Down);
    input.key(Event::K_Return);
  });
  m.menu.exec(owner, Point{0, owner.h()});
  EXPECT_EQ(levels, (std::vector<size_t>{2, 1}));
  EXPECT_EQ(m.chosen, (std::vector<std::string>{"b.rpro"}));

  script([&] {
    input.key(Event::K_Up);
    input.key(Event::K_Return);
  });
  m.menu.exec(owner, Point{0, owner.h()});
  EXPECT_EQ(m.chosen.back(), "Quit") << "up from no row goes round to the last";
}

TEST_F(Dialogs, AWindowCloseRequestClosesAMenuAndReachesTheDialogBelow) {
  Question q;
  q.resize(200, 150);
  auto& owner = q.addWidget(new Button("More"));
  owner.setGeometry(10, 10, 80, 27);
  MenuFixture m;
  bool        menuShown = false;
  int         rounds    = 0;
  script([&] {
    if(++rounds == 1) {
      m.menu.exec(owner, Point{0, owner.h()});
      // The request closed the menu and then asked the dialog.
      EXPECT_EQ(q.asked, 1);
    } else {
      menuShown = m.menu.isOpen();
      // This runs in the menu's loop, nested in the dialog's. One request has to end both: the
      // menu closes and the dialog is asked, so asked is 1 when the menu's exec returns.
      EXPECT_FALSE(window.requestClose());
    }
  });
  q.exec();
  EXPECT_TRUE(menuShown);
  EXPECT_FALSE(q.isOpen());
  EXPECT_TRUE(m.chosen.empty());
  EXPECT_TRUE(window.isVisible());
}

TEST_F(Dialogs, AnItemThatDestroysTheMenusButtonEndsTheMenu) {
  auto* owner = &window.addWidget(new Button("Slot"));
  owner->setGeometry(10, 10, 80, 27);
  auto* menu = new Menu();
  // The handler destroys the button while the menu opened from it is still running its loop.
  menu->addItem("remove").onActivated.connect([&] { window.removeWidget(owner); });
  owner->setMenu(menu);
  script([&] {
    input.release({20, 20}, ButtonRight);
    input.click(rowCentre(window, 0, 0));
  });
  input.press({20, 20}, ButtonRight);
  Application::processEvents();
  // The first call runs the menu to its end; the second handles work it may have left queued.
  Application::processEvents();
  EXPECT_EQ(window.widgetsCount(), 0u);
  EXPECT_EQ(window.overlaysCount(), 0u);
}
