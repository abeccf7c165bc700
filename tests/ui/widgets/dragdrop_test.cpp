#include "tests/platform/ui/uifixture.h"

#include "platform/core/application.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/dropreciver.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tempest;
using UiTest::EventLog;

namespace {

// A draggable tile that feeds its own DragDrop.
class Tile : public Widget {
  public:
    DragDrop drag;
    int      drops   = 0;
    bool     lastDrop = false;
    // Whether the tile was still alive right after its release handler ended the drag.
    bool     aliveAfterRelease = false;

  protected:
    void mouseDownEvent(MouseEvent& e) override { drag.mouseDown(e, *this); }
    void mouseDragEvent(MouseEvent& e) override { drag.mouseDrag(e); }
    void mouseUpEvent(MouseEvent& e) override {
      WidgetRef self(this);
      lastDrop = drag.mouseUp(e);
      ++drops;
      aliveAfterRelease = bool(self);
    }
};

class Receiver : public Widget, public DropReciver {
  public:
    Receiver(EventLog& log, std::string name) : log(log), name(std::move(name)) {}
    bool acceptOver = true;
    bool acceptDrop = true;

    void dragOver(DropOverEvent& e) override {
      log.push_back(name + ":over " + std::to_string(e.pos().x) + "," + std::to_string(e.pos().y));
      if(acceptOver)
        e.accept();
    }
    void dragLeave(DropOverEvent&) override { log.push_back(name + ":leave"); }
    void dropEvent(DropOverEvent& e) override {
      log.push_back(name + ":drop " + std::to_string(e.pos().x) + "," + std::to_string(e.pos().y));
      if(acceptDrop)
        e.accept();
    }

  private:
    EventLog&   log;
    std::string name;
};

// A window with a row of three tiles at the top and receivers below them.
struct DragTest : ::testing::Test {
  UiTest::Harness h;
  Widget&         row = h.window.addWidget(new Widget());
  Tile*           tiles[3];
  Receiver&       a = h.window.addWidget(new Receiver(h.log, "a"));
  Receiver&       b = h.window.addWidget(new Receiver(h.log, "b"));

  DragTest() {
    row.setGeometry(0, 0, 400, 50);
    for(int i = 0; i < 3; ++i) {
      tiles[i] = &row.addWidget(new Tile());
      tiles[i]->setGeometry(10 + 60 * i, 10, 40, 30);
    }
    a.setGeometry(0, 100, 200, 200);
    b.setGeometry(200, 100, 200, 200);
  }
  // Widgets taken by a drop go at the next loop turn.
  ~DragTest() override { Application::processEvents(); }
  // Presses the middle tile at (100, 20) and lifts it.
  void lift() {
    h.input.press({100, 20});
    h.input.move({100, 40});
    ASSERT_TRUE(tiles[1]->drag.isLifted());
  }
  size_t indexIn(const Widget& parent, const Widget& w) {
    for(size_t i = 0; i < parent.widgetsCount(); ++i)
      if(&parent.widget(i) == &w)
        return i;
    return size_t(-1);
  }
};

TEST_F(DragTest, LiftsOnlyBeyondFifteenPixels) {
  struct Case {
    Point to;
    bool  lifts;
  };
  // The distance is truncated: 15.56 px does not lift, 16.28 px does.
  const Case cases[] = {{{115, 20}, false}, {{111, 31}, false}, {{116, 20}, true}, {{112, 31}, true}};
  for(const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.to.x) + "," + std::to_string(c.to.y));
    h.input.press({100, 20});
    h.input.move(c.to);
    EXPECT_EQ(tiles[1]->drag.isLifted(), c.lifts);
    EXPECT_EQ(tiles[1]->owner() == &row, !c.lifts);
    if(c.lifts) {
      // The pressed point stays under the pointer.
      EXPECT_EQ(tiles[1]->mapToRoot(Point{30, 10}), c.to);
    }
    h.input.release(c.to);
    EXPECT_EQ(tiles[1]->owner(), &row);
    EXPECT_EQ(h.window.overlaysCount(), 0u);
  }
}

TEST_F(DragTest, NestedReceiverIsAskedFirstAndItsRefusalGoesUp) {
  auto& inner = a.addWidget(new Receiver(h.log, "inner"));
  inner.setGeometry(50, 50, 100, 100);
  lift();
  h.log.clear();
  h.input.move({60, 160});
  EXPECT_EQ(h.log, (EventLog{"inner:over 10,10"}));
  EXPECT_EQ(tiles[1]->drag.receiver(), &inner);

  inner.acceptOver = false;
  h.log.clear();
  h.input.move({61, 160});
  EXPECT_EQ(h.log, (EventLog{"inner:over 11,10", "a:over 61,60", "inner:leave"}));
  EXPECT_EQ(tiles[1]->drag.receiver(), &a);
  h.input.release({61, 160});
}

TEST_F(DragTest, MovingToAnotherReceiverSendsLeave) {
  lift();
  h.input.move({100, 150});
  h.log.clear();
  h.input.move({300, 150});
  EXPECT_EQ(h.log, (EventLog{"b:over 100,50", "a:leave"}));
  h.input.release({300, 150});
  EXPECT_EQ(h.log.back(), "b:drop 100,50");
  EXPECT_TRUE(tiles[1]->lastDrop);
}

TEST_F(DragTest, ReleaseOverNothingDropsOnTheLastReceiver) {
  lift();
  h.input.move({100, 150});
  // Back over the row, which takes nothing.
  h.input.move({300, 30});
  h.log.clear();
  h.input.release({300, 30});
  EXPECT_EQ(h.log, (EventLog{"a:drop 300,-70"}));
  EXPECT_TRUE(tiles[1]->lastDrop);
}

TEST_F(DragTest, RefusedDropPutsTheWidgetBackAtItsIndex) {
  struct Case {
    const char* name;
    bool        overReceiver;
  };
  const Case cases[] = {{"refused by the receiver", true}, {"no receiver at all", false}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.acceptDrop = false;
    lift();
    EXPECT_EQ(row.widgetsCount(), 2u);
    const Point to = c.overReceiver ? Point{100, 150} : Point{300, 30};
    h.input.move(to);
    h.input.release(to);
    EXPECT_FALSE(tiles[1]->lastDrop);
    EXPECT_EQ(indexIn(row, *tiles[1]), 1u);
    EXPECT_EQ(h.window.overlaysCount(), 0u);
  }
}

TEST_F(DragTest, TakenWidgetLeftInTheOverlayGoesAtTheNextTurn) {
  lift();
  WidgetRef tile(tiles[1]);
  h.input.move({100, 150});
  h.input.release({100, 150});
  EXPECT_TRUE(tiles[1]->lastDrop);
  // The tile's release handler finished with the tile alive...
  EXPECT_TRUE(tiles[1]->aliveAfterRelease);
  EXPECT_EQ(h.window.overlaysCount(), 0u);
  // ...and it goes at the next loop turn.
  Application::processEvents();
  EXPECT_FALSE(tile);
  EXPECT_EQ(row.widgetsCount(), 2u);
}

TEST_F(DragTest, DestroyingTheOwnerDuringADragCancelsIt) {
  struct Case {
    const char* name;
    bool        lifted;
  };
  const Case cases[] = {{"lifted", true}, {"only pressed", false}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tile* t = &row.addWidget(new Tile());
    t->setGeometry(300, 10, 40, 30);
    h.input.press({310, 20});
    if(c.lifted)
      h.input.move({310, 150});
    h.log.clear();
    delete t;
    EXPECT_EQ(h.log, c.lifted ? EventLog{"b:leave"} : EventLog{});
    EXPECT_EQ(h.window.overlaysCount(), 0u);
    EXPECT_EQ(row.widgetsCount(), 3u);
    // The rest of the gesture goes nowhere.
    h.input.move({320, 160});
    h.input.release({320, 160});
  }
}

}
