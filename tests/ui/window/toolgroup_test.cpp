/*
 * Tests groups of tool windows that share a tabbed header: which window shows, how its label
 * looks, how windows pass between groups and how the layout is stored. Helpers build groups whose
 * windows hold a panel, and hiding that panel is how a test takes a window's content away.
 * Activation stamps record how recently a window was current and drive both the choice of a
 * fallback tab and the stored order. The last part drags headers between a splitter and a drop
 * receiver, where emptied groups are destroyed only when events are processed.
 */
#include "tests/platform/ui/uifixture.h"

#include "app/settings.h"
#include "platform/core/application.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "tests/app/tempdir.h"
#include "ui/widgets/dragdrop.h"
#include "ui/window/resizablearea.h"
#include "ui/window/toolgroup.h"
#include "ui/window/toolwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

// A tool window holding a panel, so that it has content.
ToolWindow* windowWithContent(uint8_t kind, bool content = true) {
  auto* t = new ToolWindow(kind);
  // The visibility is set on the panel that addWidget returns, not on the tool window, so a window
  // "without content" still has a child, only a hidden one.
  t->addWidget(new Widget()).setVisible(content);
  return t;
}

// The order counts: rebuildTabs makes the labels for the added windows, and updateTabs then sets
// them and the windows to match the current index. The caller takes over the group and adds it to
// a parent.
ToolGroup* groupOf(std::initializer_list<uint8_t> kinds) {
  auto* g = new ToolGroup();
  for(uint8_t k : kinds)
    g->addTool(windowWithContent(k));
  g->rebuildTabs();
  g->setCurrent(0);
  g->updateTabs();
  return g;
}

std::vector<std::string> titles(const ToolGroup& g) {
  std::vector<std::string> r;
  for(size_t i = 0; i < g.toolCount(); ++i)
    r.push_back(g.toolWindow(i)->title());
  return r;
}

TEST(ToolGroupTest, BestTab) {
  struct Case {
      const char*           name;
      std::vector<bool>     content;
      std::vector<uint64_t> stamps;
      size_t                wanted;
      size_t                expected;
  };
  // Traced for the second row: window 1 is wanted but has no content, so its stamp 9 is ignored,
  // and of the other two the stamp 5 beats 1, which gives index 0. A stamp of 0 means never
  // current, so in the fourth row the wanted index stays although others have content.
  const Case cases[] = {
      {"the wanted window has content", {true, true, true}, {5, 9, 1}, 2, 2},
      {"otherwise the one current most recently", {true, false, true}, {5, 9, 1}, 1, 0},
      {"a stamp without content does not count", {false, false, true}, {5, 9, 1}, 1, 2},
      {"content never current does not qualify", {true, false, true}, {0, 9, 0}, 1, 1},
      {"nothing with content: the wanted position", {false, false, false}, {5, 9, 1}, 1, 1},
      {"nothing with content and no such position: 0", {false, false, false}, {5, 9, 1}, 7, 0},
      {"an empty group", {}, {}, 3, 0},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolGroup g;
    for(size_t i = 0; i < c.content.size(); ++i) {
      auto* t = windowWithContent(uint8_t(i), c.content[i]);
      // Stamps are set by hand so that the expected result does not depend on the counter shared
      // by all groups.
      t->setActivation(c.stamps[i]);
      g.addTool(t);
    }
    EXPECT_EQ(g.bestTab(c.wanted), c.expected);
  }
}

TEST(ToolGroupTest, UpdateTabsShowsTheCurrentWindowWithContentAndLabelsEveryChild) {
  UiTest::Harness h;
  ToolGroup&      g = h.window.addWidget(new ToolGroup());
  g.addTool(windowWithContent(ToolWindow::Layers));
  g.addTool(windowWithContent(ToolWindow::Properties, false));
  // A plain widget instead of a tool window has no title to offer, so its label falls back to its
  // index, "Tab #2".
  g.addTool(new Widget());
  g.rebuildTabs();
  ASSERT_EQ(g.header().widgetsCount(), 3u);
  // Window 0 is made current first so that it carries a stamp. Content that was never current
  // would not qualify, and the choice would stay at index 1.
  g.setCurrent(0);
  g.setCurrent(1);
  g.updateTabs();
  // "Properties" has no content: the best tab is the one current last with content.
  EXPECT_EQ(g.current(), 0u);
  EXPECT_TRUE(g.tool(0).isVisible());
  EXPECT_FALSE(g.tool(1).isVisible());
  EXPECT_EQ(static_cast<Label&>(g.tabLabel(0)).text(), "Layers");
  EXPECT_FALSE(g.tabLabel(1).isVisible());
  EXPECT_EQ(static_cast<Label&>(g.tabLabel(2)).text(), "Tab #2");
  EXPECT_TRUE(g.tabLabel(2).isVisible());
  EXPECT_TRUE(g.isVisible());
}

TEST(ToolGroupTest, GroupWithoutContentHides) {
  UiTest::Harness h;
  ToolGroup&      g = h.window.addWidget(groupOf({ToolWindow::Layers, ToolWindow::ResultView3d}));
  EXPECT_TRUE(g.isVisible());
  // Hides the panel inside each window and leaves the windows themselves alone. The group then
  // finds no content when updateTabs runs.
  for(size_t i = 0; i < g.toolCount(); ++i)
    g.tool(i).widget(0).setVisible(false);
  g.updateTabs();
  EXPECT_FALSE(g.isVisible());
}

TEST(ToolGroupTest, PressingATabLabelMakesItsWindowCurrentAndStampsIt) {
  UiTest::Harness h;
  ToolGroup&      g = h.window.addWidget(groupOf({ToolWindow::Layers, ToolWindow::ResultView3d}));
  g.setGeometry(0, 0, 300, 200);
  // The counter is shared between groups and moves on with other tests, so the stamp is compared
  // with the value read just before the click and not with a fixed number.
  const uint64_t before = ToolGroup::activationCounter();
  Widget&        label  = g.tabLabel(1);
  h.input.click(label.mapToRoot(Point{label.w() / 2, label.h() / 2}));
  EXPECT_EQ(g.current(), 1u);
  // Exactly one step: press and release together may stamp the window only once.
  EXPECT_EQ(g.toolWindow(1)->activation(), before + 1);
  EXPECT_TRUE(g.tool(1).isVisible());
  EXPECT_FALSE(g.tool(0).isVisible());
}

// "3D view" and "Node view" in one header: which one shows is told by more than two close
// shades of grey.
TEST(ToolGroupTest, TheCurrentTabIsUnderlinedInTheAccentAndTheOthersAreDimmed) {
  UiTest::Harness h;
  ToolGroup&      g = h.window.addWidget(groupOf({ToolWindow::ResultView3d, ToolWindow::ResultView2d}));
  g.setGeometry(0, 0, 300, 200);
  for(const size_t current : {size_t(0), size_t(1)}) {
    // No updateTabs follows, so setCurrent alone has to refresh the label colours.
    g.setCurrent(current);
    const Widget& tab = g.tabLabel(current);
    EXPECT_EQ(static_cast<Label&>(g.tabLabel(current)).textColor().a, 1.f);
    EXPECT_LT(static_cast<Label&>(g.tabLabel(1 - current)).textColor().a, 1.f);
    TextureAtlas atlas;
    // A new image for each pass, so that a bar recorded for the first tab cannot satisfy the check
    // for the second.
    VectorImage  image;
    h.window.dispatchPaintEvent(image, atlas);
    // The bar fills the lowest CurrentBar pixels of the header across the label's width. The group
    // lies at the window's origin, so these numbers can be compared with painted points directly.
    const Rect bar{tab.x(), ToolGroup::Header::Height - ToolGroup::Header::CurrentBar, tab.w(),
                   ToolGroup::Header::CurrentBar};
    bool       accent = false;
    for(const auto& c : image.commands())
      accent = accent || (c.kind == VectorImage::CommandKind::Rect && c.brush.kind() == Brush::Kind::Color &&
                          c.brush.color().r == 0.9f && c.brush.color().b == 0.07f &&
                          c.points[0] == PointF{float(bar.x), float(bar.y)} &&
                          c.points[2] == PointF{float(bar.right()), float(bar.bottom())});
    EXPECT_TRUE(accent) << "no accent bar under tab " << current;
  }
}

TEST(ToolGroupTest, TakeCurrentFromMovesTheWindowAndFixesBothGroups) {
  UiTest::Harness h;
  ToolGroup&      a = h.window.addWidget(groupOf({ToolWindow::Layers}));
  ToolGroup&      b = h.window.addWidget(groupOf({ToolWindow::ResultView3d, ToolWindow::ResultView2d}));
  b.setCurrent(1);
  // Takes "Node view", the current window of b, and appends it to a as index 1, where it becomes
  // current. Index 1 no longer exists in b, so b falls back to 0. Both headers must be rebuilt by
  // this one call, since the test does not do it.
  a.takeCurrentFrom(b);
  EXPECT_EQ(titles(a), (std::vector<std::string>{"Layers", "Node view"}));
  EXPECT_EQ(a.current(), 1u);
  EXPECT_EQ(a.header().widgetsCount(), 2u);
  EXPECT_EQ(titles(b), (std::vector<std::string>{"3D view"}));
  EXPECT_EQ(b.current(), 0u);
  EXPECT_EQ(b.header().widgetsCount(), 1u);
  EXPECT_TRUE(b.tool(0).isVisible());
}

TEST(ToolGroupTest, StoreLayoutSetsPlacementsWithoutSaving) {
  const TempDir tmp;
  const auto&   dir = tmp.path();
  {
    // The group is given no settings object, yet its placements are read back from this one, so it
    // has to exist before storeLayout is called. The inner scope also ends its life before the
    // temporary directory goes.
    Settings  settings(dir / "settings.json");
    ToolGroup g;
    g.addTool(windowWithContent(ToolWindow::Layers));
    g.addTool(windowWithContent(ToolWindow::Parameters));
    g.toolWindow(0)->setActivation(17);
    g.toolWindow(1)->setActivation(4);
    g.storeLayout(Settings::Bottom, 2);
    EXPECT_EQ(settings.dock(ToolWindow::Layers).parent, Settings::Bottom);
    EXPECT_EQ(settings.dock(ToolWindow::Layers).group, 2u);
    // The stored order is the window's activation stamp, not its position in the group: 17 and 4,
    // not 0 and 1.
    EXPECT_EQ(settings.dock(ToolWindow::Layers).order, 17u);
    EXPECT_EQ(settings.dock(ToolWindow::Parameters).order, 4u);
    // Storing the layout changes only the values in memory, so no file may have appeared.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
  }
}

// A dock side: a vertical splitter with two groups, the first holding "Layers" and "3D view"
// with "3D view" current, beside a drop receiver that merges dragged groups into its own.
struct HeaderDragTest : ::testing::Test {
    UiTest::Harness h;
    ResizableArea&  side    = h.window.addWidget(new ResizableArea(Vertical));
    ToolGroup*      dragged = groupOf({ToolWindow::Layers, ToolWindow::ResultView3d});
    ToolGroup*      other   = groupOf({ToolWindow::Properties});

    // Stands in for another dock area. A drop counts as taken only once dropEvent accepts the
    // event, so clearing takeDrop makes it refuse while dragOver still agrees.
    class Merger : public Widget, public DropReciver {
      public:
        ToolGroup& into     = *new ToolGroup();
        bool       takeDrop = true;
        Merger() {
          setLayout(Vertical);
          addWidget(&into);
          into.addTool(windowWithContent(ToolWindow::Parameters));
          into.rebuildTabs();
          into.updateTabs();
        }
        void dragOver(DropOverEvent& e) override { e.accept(); }
        void dropEvent(DropOverEvent& e) override {
          if(!takeDrop)
            return;
          // Takes the group's window and leaves the emptied group in the drag overlay.
          into.takeCurrentFrom(*static_cast<ToolGroup*>(e.widget()));
          e.accept();
        }
    };
    Merger& merger = h.window.addWidget(new Merger());

    HeaderDragTest() {
      side.setMargins(0);
      side.addWidget(dragged);
      side.addWidget(other);
      // Weights 0.5 and 1 split the 300 px height about one to two, so the first group gets close
      // to 100 px. They are set after both groups are added, one weight for each.
      side.setSizes({0.5f, 1.f});
      side.setGeometry(0, 0, 200, 300);
      // The receiver spans x from 250 to 400, so a release at (300, 150) lands on it and one at
      // (100, 120) does not.
      merger.setGeometry(250, 0, 150, 300);
      dragged->setCurrent(1);
      dragged->updateTabs();
    }

    Point header() const { return dragged->header().mapToRoot(Point{100, 10}); }
};

TEST_F(HeaderDragTest, LiftsOnlyTheCurrentWindowAndLeavesTheRestWithTheGroupsWeight) {
  // A WidgetRef turns false once its widget is destroyed, which a raw pointer could not tell.
  WidgetRef group(dragged);
  h.input.press(header());
  h.input.move({100, 60});
  ASSERT_EQ(side.widgetsCount(), 2u);
  // The pressed group itself travels with "3D view", while a new group takes its slot in the
  // splitter and keeps "Layers". Code holding a pointer to the old group therefore follows the
  // drag, not the dock side.
  auto* rest = dynamic_cast<ToolGroup*>(&side.widget(0));
  ASSERT_NE(rest, nullptr);
  ASSERT_NE(rest, dragged);
  EXPECT_EQ(titles(*rest), std::vector<std::string>{"Layers"});
  EXPECT_EQ(titles(*dragged), std::vector<std::string>{"3D view"});
  EXPECT_EQ(side.sizes(), (std::vector<float>{0.5f, 1.f}));
  // The new group takes over the weight 0.5 of 1.5 in total, a third of the 300 px, so its
  // neighbour keeps its size while the drag goes on.
  EXPECT_EQ(rest->h(), 99);

  // Released where nothing takes it: "3D view" goes back as the last tab, current.
  h.input.move({100, 120});
  h.input.release({100, 120});
  EXPECT_EQ(titles(*rest), (std::vector<std::string>{"Layers", "3D view"}));
  EXPECT_EQ(rest->current(), 1u);
  EXPECT_TRUE(rest->tool(1).isVisible());
  EXPECT_EQ(side.widgetsCount(), 2u);
  EXPECT_EQ(&side.widget(0), rest);
  // The emptied group goes at the next loop turn, not inside its own release handler.
  EXPECT_TRUE(group);
  Application::processEvents();
  EXPECT_FALSE(group);
  EXPECT_EQ(side.sizes(), (std::vector<float>{0.5f, 1.f}));
}

TEST_F(HeaderDragTest, GroupWithOneWindowMovesWholeAndARefusedDropPutsItBack) {
  WidgetRef   group(other);
  const Point at  = other->header().mapToRoot(Point{100, 10});
  merger.takeDrop = false;
  h.input.press(at);
  h.input.move({300, 150});
  // With a single window there is nothing to leave behind, so the group itself is lifted out and
  // no substitute fills its slot.
  EXPECT_EQ(side.widgetsCount(), 1u);
  h.input.release({300, 150});
  ASSERT_TRUE(group);
  ASSERT_EQ(side.widgetsCount(), 2u);
  // The same object must return to its old position, index 1, because a refused drop may neither
  // recreate the group nor append it elsewhere.
  EXPECT_EQ(&side.widget(1), other);
  EXPECT_TRUE(other->isVisible());
}

TEST_F(HeaderDragTest, MergedGroupsGoAtTheNextLoopTurn) {
  struct Case {
      const char* name;
      bool        split;
  };
  const Case cases[] = {{"the current window of a split group", true}, {"a whole group", false}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second case runs on what the first one left: the receiver grows from one window to two
    // and then to three, and the newest is current each time, at index 1 and then 2.
    ToolGroup*   g = c.split ? dragged : other;
    WidgetRef    group(g);
    const size_t before = merger.into.toolCount();
    h.input.press(g->header().mapToRoot(Point{100, 10}));
    h.input.move({300, 150});
    h.input.release({300, 150});
    EXPECT_EQ(merger.into.toolCount(), before + 1);
    EXPECT_EQ(merger.into.current(), before);
    // The emptied group outlives the release because its own handler is still running then. Once
    // events are processed, g dangles and only the WidgetRef may be asked.
    EXPECT_TRUE(group);
    Application::processEvents();
    EXPECT_FALSE(group);
    // The drag shows the lifted group in an overlay, which must be gone as well, or it would still
    // cover the window in the next case.
    EXPECT_EQ(h.window.overlaysCount(), 0u);
  }
  // What stayed behind: the split group with "Layers".
  ASSERT_EQ(side.widgetsCount(), 1u);
  EXPECT_EQ(titles(static_cast<ToolGroup&>(side.widget(0))), std::vector<std::string>{"Layers"});
}

}
