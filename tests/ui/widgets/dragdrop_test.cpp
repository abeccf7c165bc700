// Drag and drop of widgets: lifting, the receivers asked, leaving, dropping and putting back.

#include "uiharness.h"

#include "platform/ui/uioverlay.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/projectitemview.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::UiHarness;

namespace {

using Log = std::vector<std::string>;

// A widget dragged by its own press, drag and release.
class Tile : public Widget {
  public:
    DragDrop drag;
    bool     dropped = false;

  protected:
    void mouseDownEvent(MouseEvent& e) override { drag.mouseDown(e, this); }
    void mouseDragEvent(MouseEvent& e) override { drag.mouseDrag(e); }
    void mouseUpEvent(MouseEvent& e) override {
      // The receiver may destroy the tile while it drops.
      const WidgetRef self(this);
      const bool      accepted = drag.mouseUp(e);
      if(self)
        dropped = accepted;
    }
};

// A receiver that logs what it is asked ("name:over x,y", "name:leave", "name:drop x,y").
class Target : public Widget, public DropReciver {
  public:
    Target(Log& log, std::string name, bool accepts) : log(log), name(std::move(name)), accepts(accepts) {}

    bool takesDrop = true;

    void dragOver(DropOverEvent& e) override {
      log.push_back(name + ":over " + std::to_string(e.pos().x) + "," + std::to_string(e.pos().y));
      if(accepts)
        e.accept();
    }
    void dragLeave(DropOverEvent&) override { log.push_back(name + ":leave"); }
    void dropEvent(DropOverEvent& e) override {
      log.push_back(name + ":drop " + std::to_string(e.pos().x) + "," + std::to_string(e.pos().y));
      if(takesDrop)
        e.accept();
      else
        e.ignore();
    }

  private:
    Log&        log;
    std::string name;
    bool        accepts;
};

struct DragDropTest : ::testing::Test {
    UiHarness ui;
    Log       log;
    Widget&   shelf = ui.place(new Widget(), Rect{0, 0, 100, 300});
    Tile*     tile  = nullptr;

    DragDropTest() {
      shelf.addWidget(new Widget()).setGeometry(0, 0, 100, 20);
      tile = &shelf.addWidget(new Tile());
      tile->setGeometry(10, 30, 60, 40);
      shelf.addWidget(new Widget()).setGeometry(0, 80, 100, 20);
    }

    Target& target(std::string name, Rect r, bool accepts = true, Widget* parent = nullptr) {
      auto& t =
          (parent != nullptr ? *parent : static_cast<Widget&>(ui.window)).addWidget(new Target(log, name, accepts));
      t.setGeometry(r);
      return t;
    }
    bool inOverlay() const { return tile->owner() != &shelf && tile->owner() != nullptr; }
};

}

TEST_F(DragDropTest, LiftsOnlyBeyondFifteenPixels) {
  // The press at (20, 40) of the window is (10, 10) of the tile.
  ui.input.press(Point{20, 40});
  ui.input.move(Point{29, 52}); // 9, 12: exactly 15
  EXPECT_FALSE(tile->drag.isLifted());
  EXPECT_EQ(tile->owner(), &shelf);
  ui.input.move(Point{31, 51}); // 11, 11: 15.56, truncated to 15
  EXPECT_FALSE(tile->drag.isLifted());
  ui.input.move(Point{20, 55}); // 0, 15
  EXPECT_FALSE(tile->drag.isLifted());
  ui.input.move(Point{20, 56}); // 0, 16
  EXPECT_TRUE(tile->drag.isLifted());
  ASSERT_TRUE(inOverlay());
  // The pressed point stays under the pointer.
  EXPECT_EQ(tile->pos(), (Point{10, 46}));
  ui.input.move(Point{150, 200});
  EXPECT_EQ(tile->pos(), (Point{140, 190}));

  // Nothing accepted it: it goes back to its place among its siblings, where it was.
  ui.input.release(Point{150, 200});
  EXPECT_FALSE(tile->dropped);
  EXPECT_EQ(tile->owner(), &shelf);
  EXPECT_EQ(&shelf.widget(1), tile);
  EXPECT_EQ(tile->rect(), (Rect{10, 30, 60, 40}));
  EXPECT_EQ(ui.window.overlaysCount(), 0u);

  // A press and release without a drag never lifts.
  ui.input.click(Point{20, 40});
  EXPECT_EQ(tile->owner(), &shelf);
  EXPECT_EQ(ui.window.overlaysCount(), 0u);
}

TEST_F(DragDropTest, NestedReceiverIsAskedFirstThenItsParent) {
  Target& outer = target("outer", Rect{150, 0, 200, 200});
  Target& inner = target("inner", Rect{20, 20, 100, 100}, false, &outer);
  (void)inner;
  ui.input.press(Point{20, 40});
  ui.input.move(Point{200, 100});
  EXPECT_EQ(log, (Log{"inner:over 30,80", "outer:over 50,100"}));
  log.clear();
  ui.input.release(Point{200, 100});
  EXPECT_EQ(log, (Log{"outer:drop 50,100"}));
  EXPECT_TRUE(tile->dropped);
}

TEST_F(DragDropTest, MovingBetweenReceiversLeavesTheFirstAndKeepsTheLastAcceptingOne) {
  target("a", Rect{150, 0, 100, 100});
  target("b", Rect{150, 150, 100, 100});
  target("refuses", Rect{280, 0, 100, 100}, false);

  ui.input.press(Point{20, 40});
  ui.input.move(Point{160, 10});
  ui.input.move(Point{160, 160});
  EXPECT_EQ(log, (Log{"a:over 10,10", "b:over 10,10", "a:leave"}));
  log.clear();

  // Over a widget that accepts nothing, b stays the receiver, and gets the drop.
  ui.input.move(Point{300, 20});
  ui.input.release(Point{300, 20});
  EXPECT_EQ(log, (Log{"refuses:over 20,20", "b:drop 150,-130"}));
  EXPECT_TRUE(tile->dropped);
  // b accepted but left it in the overlay: it goes with the overlay.
  const WidgetRef ref(tile);
  Application::processEvents();
  EXPECT_FALSE(ref);
}

TEST_F(DragDropTest, RefusedDropReturnsTheWidgetToItsIndex) {
  Target& t   = target("t", Rect{150, 0, 100, 100});
  t.takesDrop = false;
  ui.input.press(Point{20, 40});
  ui.input.move(Point{170, 50});
  ui.input.release(Point{170, 50});
  EXPECT_EQ(log, (Log{"t:over 20,50", "t:drop 20,50"}));
  EXPECT_FALSE(tile->dropped);
  ASSERT_EQ(shelf.widgetsCount(), 3u);
  EXPECT_EQ(&shelf.widget(1), tile);
  EXPECT_EQ(tile->rect(), (Rect{10, 30, 60, 40}));
}

// The receiver of an asset-browser item reads the item and leaves the view in the overlay: the
// view goes back to the browser, which still holds it, instead of going with the overlay.
TEST_F(DragDropTest, AcceptedItemViewGoesBackToItsParent) {
  auto* view = &shelf.insertWidget(1, new ProjectItemView(0));
  view->setGeometry(10, 110, 60, 40);
  target("t", Rect{150, 0, 100, 200});
  ui.input.press(Point{20, 120});
  ui.input.move(Point{170, 130});
  ASSERT_NE(view->owner(), &shelf);
  ui.input.release(Point{170, 130});
  EXPECT_EQ(log, (Log{"t:over 20,130", "t:drop 20,130"}));
  Tempest::Application::processEvents();
  ASSERT_EQ(shelf.widgetsCount(), 4u);
  EXPECT_EQ(&shelf.widget(1), view);
  EXPECT_EQ(view->rect(), (Rect{10, 110, 60, 40}));
  EXPECT_EQ(ui.window.overlaysCount(), 0u);
}

TEST_F(DragDropTest, DestroyingTheOwnerMidDragCancelsTheDrag) {
  target("t", Rect{150, 0, 100, 100});
  ui.input.press(Point{20, 40});
  ui.input.move(Point{170, 50});
  ASSERT_TRUE(tile->drag.isLifted());
  log.clear();
  delete tile;
  // No drop of a widget that is going away: the receiver hears that the drag left it.
  EXPECT_EQ(log, (Log{"t:leave"}));
  EXPECT_EQ(shelf.widgetsCount(), 2u);
  EXPECT_EQ(ui.window.overlaysCount(), 0u);

  // Destroyed before it was lifted, it just leaves its parent.
  Tile* second = &shelf.addWidget(new Tile());
  second->setGeometry(10, 30, 60, 40);
  ui.input.press(Point{20, 40});
  delete second;
  EXPECT_EQ(shelf.widgetsCount(), 2u);
  EXPECT_EQ(ui.window.overlaysCount(), 0u);
}

TEST_F(DragDropTest, ReceiverMayDestroyTheDraggedWidgetWhileDropping) {
  struct Destroyer : Target {
      using Target::Target;
      void dropEvent(DropOverEvent& e) override {
        Target::dropEvent(e);
        delete e.widget();
      }
  };
  auto& t = ui.window.addWidget(new Destroyer(log, "t", true));
  t.setGeometry(150, 0, 100, 100);
  ui.input.press(Point{20, 40});
  ui.input.move(Point{170, 50});
  ui.input.release(Point{170, 50});
  EXPECT_EQ(log, (Log{"t:over 20,50", "t:drop 20,50"}));
  EXPECT_EQ(shelf.widgetsCount(), 2u);
  Tempest::Application::processEvents();
  EXPECT_EQ(ui.window.overlaysCount(), 0u);
}
