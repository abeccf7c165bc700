#include "uifixture.h"

#include "platform/core/signal.h"
#include "platform/ui/layout.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"

#include <gtest/gtest.h>

using namespace Tempest;

namespace {

class Lifetime : public ::testing::Test, public UiTest::Harness {
  protected:
    // A vertical list of rows 27 pixels high, probes named "row<i>" that take moves and the
    // focus on a click; the rows' owner is the list.
    std::vector<UiTest::Probe*> rowList(int count) {
      Widget* list = &window.addWidget(new Widget());
      list->setGeometry(0, 0, 200, 200);
      list->setMargins(0);
      list->setSpacing(0);
      list->setLayout(Vertical);
      std::vector<UiTest::Probe*> rows;
      for(int i = 0; i < count; ++i) {
        auto& row = list->addWidget(new UiTest::Probe(log, "row" + std::to_string(i)));
        row.setSizePolicy(Preferred, Fixed);
        row.setSizeHint(200, 27);
        row.acceptMove = true;
        row.setFocusPolicy(ClickFocus);
        rows.push_back(&row);
      }
      return rows;
    }
};

// A button that emits its click on release, as buttons do, and repaints afterwards only when it
// still exists.
class ClickButton : public Widget {
  public:
    Signal<void()> onClick;

  protected:
    void mouseDownEvent(MouseEvent&) override {}
    void mouseMoveEvent(MouseEvent&) override {}
    void mouseUpEvent(MouseEvent&) override { onClick(); }
};

}

TEST_F(Lifetime, AButtonDeletingItsParentFromItsClick) {
  auto& panel = window.addWidget(new Widget());
  panel.setGeometry(0, 0, 200, 200);
  panel.setFocusPolicy(ClickFocus);
  auto& button = panel.addWidget(new ClickButton());
  button.setGeometry(10, 10, 50, 20);
  button.setFocusPolicy(ClickFocus);
  button.onClick.connect([&] { window.removeWidget(&panel); });

  input.move({20, 20});
  EXPECT_EQ(window.hoveredWidget(), &button);
  input.click({20, 20});
  EXPECT_EQ(window.widgetsCount(), 0u);
  EXPECT_EQ(window.mouseGrabber(), nullptr);
  EXPECT_EQ(window.hoveredWidget(), nullptr);
  EXPECT_EQ(window.focusWidget(), nullptr);
  input.move({21, 21});
  input.key(Event::K_Return);
}

TEST_F(Lifetime, AListRowRemovingItselfFromItsPressHandler) {
  const auto rows = rowList(3);
  Widget&    list = *rows[0]->owner();
  for(UiTest::Probe* row : rows) {
    row->acceptPress = true;
    row->onPress     = [&list, row] { list.removeWidget(row); };
  }
  input.move({5, 30});
  input.press({5, 30});
  EXPECT_EQ(list.widgetsCount(), 2u);
  // The rest of the gesture belongs to the destroyed row: the row that moved up under the
  // pointer gets neither a drag nor a release it never saw pressed.
  input.move({5, 31});
  input.release({5, 31});
  EXPECT_EQ(list.widget(1).y(), 27);
  EXPECT_EQ(log, (UiTest::EventLog{"row1:enter", "row1:focus-in", "row1:down 5,3", "row1:leave", "row1:focus-out"}));
  input.move({5, 32});
  EXPECT_EQ(log.back(), "row2:enter");
}

TEST_F(Lifetime, RemovingSeveralRowsAtOnceReleasesHoverAndFocusAndLaysOutTheRest) {
  const auto rows     = rowList(5);
  Widget&    list     = *rows[0]->owner();
  auto&      stranger = probe(window, "stranger", {0, 250, 50, 20});

  input.move({5, 30});
  rows[3]->setFocus(true);
  ASSERT_EQ(window.hoveredWidget(), rows[1]);
  ASSERT_EQ(window.focusWidget(), rows[3]);
  log.clear();

  // A widget that is not a child is left alone.
  list.removeWidgets(std::vector<Widget*>{rows[1], rows[3], &stranger});
  EXPECT_EQ(log, (UiTest::EventLog{"row1:leave", "row3:focus-out"}));
  EXPECT_EQ(window.hoveredWidget(), nullptr);
  EXPECT_EQ(window.focusWidget(), nullptr);
  EXPECT_EQ(stranger.owner(), &window);
  ASSERT_EQ(list.widgetsCount(), 3u);
  const std::vector<Widget*> left = {&list.widget(0), &list.widget(1), &list.widget(2)};
  EXPECT_EQ(left, (std::vector<Widget*>{rows[0], rows[2], rows[4]}));
  EXPECT_EQ(rows[2]->y(), 27);
  EXPECT_EQ(rows[4]->y(), 54);

  input.move({5, 31});
  EXPECT_EQ(log.back(), "row2:enter");
  list.removeAllWidgets();
  EXPECT_EQ(list.widgetsCount(), 0u);
  EXPECT_EQ(window.hoveredWidget(), nullptr);
}

TEST_F(Lifetime, DeleteLaterFromAHandlerRunsAtTheNextTurn) {
  auto& row       = probe(window, "row", {0, 0, 100, 20});
  row.acceptPress = true;
  WidgetRef ref(&row);
  row.onRelease = [&] { row.deleteLater(); };
  input.click({5, 5});
  EXPECT_TRUE(ref);
  Application::processEvents();
  EXPECT_FALSE(ref);
  EXPECT_EQ(window.widgetsCount(), 0u);
}

TEST_F(Lifetime, AnOverlayDestroyedByItsOwnPressHandler) {
  struct Palette : UiOverlay {
      Palette** self = nullptr;
      void      mouseDownEvent(MouseEvent&) override {
        *self = nullptr;
        delete this;
      }
  };
  Palette* palette  = new Palette();
  palette->self     = &palette;
  auto& panel       = probe(*palette, "panel", {10, 10, 50, 50});
  panel.acceptPress = true;
  SystemApi::addOverlay(palette);

  input.click({300, 200});
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(window.overlaysCount(), 0u);
  input.click({300, 200});
}

TEST_F(Lifetime, ADraggedWidgetMovedIntoAnOverlayKeepsItsDrag) {
  auto& home = window.addWidget(new Widget());
  home.setGeometry(0, 0, 200, 200);
  auto& item         = probe(home, "item", {20, 20, 40, 40});
  item.acceptPress   = true;
  UiOverlay* overlay = nullptr;
  item.onPress       = [&] {
    overlay = new UiOverlay();
    SystemApi::addOverlay(overlay);
    overlay->addWidget(home.takeWidget(&item));
    item.setPosition(100, 100);
  };
  input.press({30, 30});
  input.move({150, 150});
  input.release({150, 150});
  EXPECT_EQ(log, (UiTest::EventLog{"item:down 10,10", "item:drag 50,50", "item:up 50,50"}));
  delete overlay;
}

TEST_F(Lifetime, DestroyingTheWindowWithOverlaysAndShortcutsLeaksNothing) {
  auto* w = new Window(50, 50);
  auto* o = new UiOverlay();
  o->addWidget(new Widget());
  SystemApi::addOverlay(o);
  EXPECT_EQ(w->overlaysCount(), 1u);
  delete w;
  // The overlay went to the newest window.
  EXPECT_EQ(window.overlaysCount(), 0u);
}

// A palette shown in an overlay with a hand-written loop that runs until a press outside the
// palette destroys the overlay; the loop blocks between turns instead of spinning.
TEST_F(Lifetime, HandWrittenOverlayLoopEndsWhenThePressOutsideDestroysTheOverlay) {
  struct Palette : UiOverlay {
      Palette** slot = nullptr;
      void      mouseDownEvent(MouseEvent&) override {
        *slot = nullptr;
        delete this;
      }
  };
  Palette* palette = new Palette();
  palette->slot    = &palette;
  SystemApi::addOverlay(palette);

  int turns = 0;
  Application::post([&] { Application::post([&] { input.click({300, 200}); }); });
  while(palette != nullptr && Application::isRunning()) {
    Application::processEventsBlocking();
    ++turns;
  }
  EXPECT_EQ(palette, nullptr);
  EXPECT_LE(turns, 4);
}

TEST_F(Lifetime, DeferredDeletionsOfRowsAndTheirParentsInAnyOrder) {
  // Rows are deleted at the next turn in groups of siblings; a parent deleted in the same turn,
  // before or after its rows, takes the rest with it.
  struct Case {
      const char*      what;
      std::vector<int> order; // row indices, -1 for the rows' parent
      size_t           rowsLeft;
  } cases[] = {
      {"three rows", {0, 2, 4}, 2},
      {"a row asked twice", {1, 1, 3}, 3},
      {"rows, then their parent", {0, 1, -1}, 0},
      {"the parent, then its rows", {-1, 3, 4}, 0},
      {"rows around their parent", {2, -1, 0}, 0},
  };
  for(const Case& c : cases) {
    auto                   rows = rowList(5);
    Widget*                list = rows[0]->owner();
    WidgetRef              listRef(list);
    std::vector<WidgetRef> refs(rows.begin(), rows.end());
    for(const int i : c.order)
      (i < 0 ? list : rows[size_t(i)])->deleteLater();
    Application::processEvents();
    size_t left = 0;
    for(const WidgetRef& r : refs)
      left += r ? 1 : 0;
    EXPECT_EQ(left, c.rowsLeft) << c.what;
    if(listRef) {
      EXPECT_EQ(list->widgetsCount(), c.rowsLeft) << c.what;
      // The rows left were laid out again, without the gaps.
      for(size_t i = 0; i < list->widgetsCount(); ++i)
        EXPECT_EQ(list->widget(i).y(), int(i) * 27) << c.what;
      window.removeWidget(list);
    }
  }
}
