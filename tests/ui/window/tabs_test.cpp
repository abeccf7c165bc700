/*
 * Drives a strip of editor tabs through a simulated window and checks its layout, painting, clicks
 * and overflow list. The strip reads titles and modified flags from a list of fake editors owned
 * by the fixture, so a test changes that list, calls syncTabs and only then looks at the tabs.
 * Clicks and closes come back as signals that the fixture turns into log strings such as "click
 * 1". A second fixture puts eight long titles into a narrow strip, where some tabs must be hidden
 * and offered in a menu instead.
 */
#include "tests/platform/ui/fontpaths.h"
#include "tests/platform/ui/uifixture.h"

#include "platform/core/application.h"
#include "platform/image/pixmap.h"
#include "platform/ui/menu.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/vectorimage.h"
#include "ui/window/baseeditor.h"
#include "ui/window/tabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Only the title and the modified flag carry meaning here. The flag is public so that a test can
// flip it, and the remaining overrides return fixed values just to satisfy the interface.
class FakeEditor : public BaseEditor {
  public:
    explicit FakeEditor(std::string name) : name(std::move(name)) {}
    std::string               title() const override { return name; }
    std::unique_ptr<BaseTool> createTool(uint8_t) override { return nullptr; }
    void*                     requestContent(const ProjectItem&) override { return nullptr; }
    bool                      open(const ProjectItem&) override { return true; }
    bool                      isModified() const override { return modified; }

    std::string name;
    bool        modified = false;
};

// The tests edit the list directly. The editors live on the heap behind unique_ptr, so erasing or
// adding entries shifts indices but never moves an editor that stays.
struct Editors : Tabs::Source {
    std::vector<std::unique_ptr<FakeEditor>> list;
    size_t                                   editorCount() const override { return list.size(); }
    const BaseEditor&                        editor(size_t i) const override { return *list[i]; }
};

// Fills all 16 * 16 * 4 = 1024 bytes, alpha included, with one value. Icons made with different
// greys therefore differ in their pixels, and a sprite comparison can tell which one a button
// shows.
Icon solidIcon(TextureAtlas& atlas, uint8_t grey) {
  Pixmap p(16, 16, Pixmap::Format::RGBA);
  auto*  d = static_cast<uint8_t*>(p.data());
  for(size_t i = 0; i < 16 * 16 * 4; ++i)
    d[i] = grey;
  return Icon(p, atlas);
}

Font interfaceFont() {
  using namespace ZorvaTest;
  Font f(lightFace(), boldFace(), lightItalicFace(), italicFace());
  f.setPixelSize(16);
  return f;
}

// Member order matters, because members are initialised in the order they are declared: the icons
// need the atlas, and the strip needs the editors, icons and font, so these must all stand above
// it.
struct TabsTest : ::testing::Test {
    UiTest::Harness          h;
    TextureAtlas             atlas;
    Icon                     close     = solidIcon(atlas, 100);
    Icon                     closeSave = solidIcon(atlas, 200);
    Icon                     list      = solidIcon(atlas, 150);
    Editors                  editors;
    Font                     font = interfaceFont();
    Tabs&                    tabs = h.window.addWidget(new Tabs(editors, close, closeSave, list, font));
    std::vector<std::string> log;

    // The strip is built while the list is still empty, so the editors are added first and
    // syncTabs then creates their tabs. Both signals write to one log, which lets a test check
    // their order as well as their number.
    TabsTest() {
      for(const char* n : {"wood.dmat", "rust.nmat", "Project settings"})
        editors.list.push_back(std::make_unique<FakeEditor>(n));
      h.window.resize(800, 300);
      tabs.setGeometry(0, 0, 800, Tabs::Height);
      tabs.syncTabs();
      tabs.onTabClicked.connect([this](size_t i) { log.push_back("click " + std::to_string(i)); });
      tabs.onTabClosed.connect([this](size_t i) { log.push_back("close " + std::to_string(i)); });
    }
};

// Traced for the cases: 50 + 40 = 90 is raised to 128, 88 + 40 lands exactly on 128, 89 + 40 = 129
// is the first width above the minimum, and 120 + 40 = 160. Three tabs of 160 px take 480 of the
// 800 px, so nothing overflows.
TEST_F(TabsTest, TabWidthIsTheHintPlus40AtLeast128) {
  struct Case {
      int hint;
      int width;
  };
  const Case cases[] = {{50, 128}, {88, 128}, {89, 129}, {120, 160}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    for(size_t i = 0; i < tabs.tabCount(); ++i)
      tabs.tab(i).setSizeHint(c.hint, 20);
    // The hints are changed behind the strip's back, so the layout is run by hand before the
    // rectangles are read.
    tabs.applyLayout();
    for(size_t i = 0; i < tabs.tabCount(); ++i) {
      // Tabs touch without a gap: at width 129 the third one starts at 2 * 129 = 258.
      EXPECT_EQ(tabs.tab(i).rect(), Rect(int(i) * c.width, 0, c.width, Tabs::Height));
    }
  }
}

TEST_F(TabsTest, SyncFollowsTheEditors) {
  ASSERT_EQ(tabs.tabCount(), 3u);
  EXPECT_EQ(tabs.tab(2).text(), "Project settings");
  // One editor leaves at the front and two join at the end, 3 - 1 + 2 = 4. The remaining titles
  // all shift down by one index, so a sync that only compared counts or appended tabs would show
  // wrong texts.
  editors.list.erase(editors.list.begin());
  editors.list.push_back(std::make_unique<FakeEditor>("leaf.nmsk"));
  editors.list.push_back(std::make_unique<FakeEditor>("bark.nfn"));
  tabs.syncTabs();
  ASSERT_EQ(tabs.tabCount(), 4u);
  EXPECT_EQ(tabs.tab(0).text(), "rust.nmat");
  EXPECT_EQ(tabs.tab(3).text(), "bark.nfn");
  // Three editors are destroyed here, before the strip hears of it, so syncTabs has to work from
  // the shortened list alone.
  editors.list.resize(1);
  tabs.syncTabs();
  ASSERT_EQ(tabs.tabCount(), 1u);
  EXPECT_EQ(tabs.tab(0).text(), "rust.nmat");
}

TEST_F(TabsTest, CloseButtonSitsAtTheRightAndShowsTheModifiedState) {
  for(size_t i = 0; i < tabs.tabCount(); ++i) {
    const Tabs::Tab& t = tabs.tab(i);
    // The 16 px button starts 24 px before the right edge, which leaves 8 px of margin, and is
    // centred vertically.
    EXPECT_EQ(t.closeButton().rect(), Rect(t.w() - 24, (t.h() - 16) / 2, 16, 16));
    EXPECT_TRUE(t.closeButton().icon().sprite(16, 16) == close.sprite(16, 16));
  }
  // Tab 0 is checked along with tab 1 to show that the modified icon goes to one tab and not to
  // the whole strip. Clearing the flag must bring the plain icon back.
  editors.list[1]->modified = true;
  tabs.syncTabs();
  EXPECT_TRUE(tabs.tab(1).closeButton().icon().sprite(16, 16) == closeSave.sprite(16, 16));
  EXPECT_TRUE(tabs.tab(0).closeButton().icon().sprite(16, 16) == close.sprite(16, 16));
  editors.list[1]->modified = false;
  tabs.syncTabs();
  EXPECT_TRUE(tabs.tab(1).closeButton().icon().sprite(16, 16) == close.sprite(16, 16));
}

TEST_F(TabsTest, ClicksOnATabAndOnItsCloseButton) {
  const Tabs::Tab& t = tabs.tab(1);
  // A tab is at least 128 px wide and its close button starts 24 px before the end, so x = 20 is
  // well clear of it.
  h.input.click(t.mapToRoot(Point{20, t.h() / 2}));
  const Button& c = t.closeButton();
  h.input.click(c.mapToRoot(Point{8, 8}));
  // Comparing the whole log also proves that pressing the close button does not count as a click
  // on the tab beneath it.
  EXPECT_EQ(log, (std::vector<std::string>{"click 1", "close 1"}));
}

TEST_F(TabsTest, ClosingTheLastTabFromItsOwnCloseButton) {
  // What the editor area does: drop the editor and sync, which destroys the clicked tab.
  tabs.onTabClosed.connect([this](size_t i) {
    editors.list.erase(editors.list.begin() + std::ptrdiff_t(i));
    tabs.syncTabs();
  });
  // This reference points into the tab that the click destroys, so nothing may use it after the
  // next line.
  const Button& c = tabs.tab(2).closeButton();
  h.input.click(c.mapToRoot(Point{8, 8}));
  EXPECT_EQ(log, (std::vector<std::string>{"close 2"}));
  ASSERT_EQ(tabs.tabCount(), 2u);
  EXPECT_EQ(tabs.tab(1).text(), "rust.nmat");
}

// Three tabs cover three states in one paint: tab 0 is idle, tab 1 is current and tab 2 is
// hovered. They differ in the alpha of the same grey fill, and only the current one has the bar.
TEST_F(TabsTest, CurrentTabIsFilledWithAnAccentBarAndOthersAreDimmed) {
  tabs.setCurrentIndex(1);
  // The pointer over the third tab.
  h.input.move(tabs.tab(2).mapToRoot(Point{20, 5}));
  ASSERT_TRUE(tabs.tab(2).isHovered());

  VectorImage image;
  // Painting into a VectorImage records commands instead of pixels, so shapes, colours and texts
  // can be searched for exactly.
  h.window.dispatchPaintEvent(image, atlas);
  // Returns the colours of all solid rectangles whose opposite corners, points 0 and 2, match the
  // given rectangle exactly. Comparing the result with a one-element vector thus also proves that
  // the area was filled only once.
  auto fillsAt = [&](const Rect& r) {
    std::vector<Color> found;
    for(const auto& cmd : image.commands())
      if(cmd.kind == VectorImage::CommandKind::Rect && cmd.brush.kind() == Brush::Kind::Color &&
         cmd.points[0] == PointF{float(r.x), float(r.y)} &&
         cmd.points[2] == PointF{float(r.right()), float(r.bottom())})
        found.push_back(cmd.brush.color());
    return found;
  };
  const Color accent(0.9f, 0.35f, 0.07f, 1.f);
  struct Case {
      size_t tab;
      float  alpha;
      bool   bar;
  };
  const Case cases[] = {{0, 0.5f, false}, {1, 1.f, true}, {2, 0.75f, false}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    // The strip sits at the window's origin, so a tab's rectangle can be compared with painted
    // coordinates without mapping.
    const Rect r = tabs.tab(c.tab).rect();
    EXPECT_EQ(fillsAt(r), std::vector<Color>{Color(0.26f, 0.26f, 0.26f, c.alpha)});
    const auto bar = fillsAt(Rect(r.x, 0, r.w, 3));
    EXPECT_EQ(bar, c.bar ? std::vector<Color>{accent} : std::vector<Color>{});
  }
  // The titles in white, 8 px in.
  size_t texts = 0;
  for(const auto& cmd : image.commands())
    if(cmd.kind == VectorImage::CommandKind::Text && cmd.text == "rust.nmat") {
      EXPECT_EQ(cmd.points[0].x, float(tabs.tab(1).x() + 8));
      EXPECT_EQ(cmd.brush.color(), Color(1.f, 1.f, 1.f, 1.f));
      ++texts;
    }
  // Without this count the checks in the loop would pass silently if the title were never painted.
  EXPECT_EQ(texts, 1u);
}

// Eight editors in a strip as wide as the one of a 1024 x 768 window, whatever the tab current.
struct CrowdedTabsTest : TabsTest {
    static constexpr int         StripWidth = 655;
    static constexpr const char* Titles[]   = {"rusty_metal_panels.nmat",   "worn_leather_strap.nmat",
                                               "mossy_stone_wall.dmat",     "painted_wood_trim.nmat",
                                               "brushed_copper_sheet.dmat", "cracked_asphalt.nmsk",
                                               "woven_fabric_blue.nmat",    "scratched_plastic_case.dmat"};

    // The base constructor has already synced three short titles at 800 px, so the list is emptied
    // and the strip narrowed before syncing again.
    CrowdedTabsTest() {
      editors.list.clear();
      for(const char* n : Titles)
        editors.list.push_back(std::make_unique<FakeEditor>(n));
      tabs.setGeometry(0, 0, StripWidth, Tabs::Height);
      tabs.syncTabs();
    }

    // The shown tabs lie side by side from the left, left of the list button, and are the ones
    // the list leaves out.
    void expectARunBesideTheList() {
      // Here x is the right edge of the last shown tab. It starts at 0, so the first shown tab
      // must touch the left end, and hidden tabs leave it unchanged, so they may not leave a gap.
      const std::vector<size_t> hidden = tabs.hiddenTabs();
      int                       x      = 0;
      for(size_t i = 0; i < tabs.tabCount(); ++i) {
        const Tabs::Tab& t = tabs.tab(i);
        EXPECT_EQ(t.isVisible(), std::find(hidden.begin(), hidden.end(), i) == hidden.end()) << i;
        if(!t.isVisible())
          continue;
        EXPECT_EQ(t.x(), x) << i;
        x = t.x() + t.w();
      }
      EXPECT_LE(x, tabs.listButton().x());
      EXPECT_TRUE(tabs.listButton().isVisible());
      EXPECT_EQ(tabs.listButton().rect(), Rect(StripWidth - Tabs::Height, 0, Tabs::Height, Tabs::Height));
    }
};

TEST_F(CrowdedTabsTest, TheCurrentTabIsShownWholeWhereverItIs) {
  // In the order a user would visit them: the last opened, the first, and back and forth.
  for(const size_t current : {7u, 0u, 3u, 6u, 1u, 5u, 2u, 4u, 7u}) {
    SCOPED_TRACE(current);
    tabs.setCurrentIndex(current);
    const Tabs::Tab& t = tabs.tab(current);
    ASSERT_TRUE(t.isVisible());
    EXPECT_GE(t.x(), 0);
    EXPECT_LE(t.x() + t.w(), tabs.listButton().x());
    EXPECT_GE(t.w(), Tabs::MinWidth);
    expectARunBesideTheList();
    // At 128 px or more apiece, eight tabs need at least 1024 px and the strip has 655, so some
    // are hidden whichever is current.
    EXPECT_FALSE(tabs.hiddenTabs().empty());
  }
}

TEST_F(CrowdedTabsTest, ClickingAShownTabDoesNotMoveTheStrip) {
  tabs.setCurrentIndex(7);
  std::vector<size_t> shown;
  for(size_t i = 0; i < tabs.tabCount(); ++i)
    if(tabs.tab(i).isVisible())
      shown.push_back(i);
  // With a single shown tab, the front one would be the current tab itself, and selecting it again
  // would prove nothing.
  ASSERT_GE(shown.size(), 2u);
  const Rect before = tabs.tab(shown.front()).rect();
  tabs.setCurrentIndex(shown.front());
  EXPECT_EQ(tabs.tab(shown.front()).rect(), before);
  EXPECT_EQ(tabs.hiddenTabs().size(), tabs.tabCount() - shown.size());
}

TEST_F(CrowdedTabsTest, TabsThatFitShowWithoutTheList) {
  struct Case {
      int    width;
      size_t editors;
      bool   list;
  };
  // Each of these titles makes a tab of about 250 px: two fit beside each other, three do not.
  const Case cases[] = {{2400, 8, false}, {StripWidth, 2, false}, {StripWidth, 3, true}, {StripWidth, 8, true}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.width);
    editors.list.clear();
    for(size_t i = 0; i < c.editors; ++i)
      editors.list.push_back(std::make_unique<FakeEditor>(Titles[i]));
    tabs.setGeometry(0, 0, c.width, Tabs::Height);
    tabs.syncTabs();
    tabs.setCurrentIndex(c.editors - 1);
    EXPECT_EQ(tabs.listButton().isVisible(), c.list);
    EXPECT_EQ(tabs.hiddenTabs().empty(), !c.list);
  }
  // Closing tabs until the rest fit brings every one back.
  editors.list.resize(2);
  tabs.syncTabs();
  EXPECT_FALSE(tabs.listButton().isVisible());
  for(size_t i = 0; i < tabs.tabCount(); ++i)
    EXPECT_TRUE(tabs.tab(i).isVisible()) << i;
}

TEST_F(CrowdedTabsTest, TheListOffersTheHiddenTabsAndClicksThePickedOne) {
  tabs.setCurrentIndex(7);
  const std::vector<size_t> hidden = tabs.hiddenTabs();
  ASSERT_FALSE(hidden.empty());
  std::vector<std::string> rows;
  // The menu runs its own modal loop inside the click on the list button, so it has to be operated
  // from within. The hook is connected beforehand and posts a job for that loop to run.
  auto                     hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    Application::post([&] {
      std::vector<Menu::ItemButton*> buttons;
      // A std::function is used because the lambda calls itself to walk down the widget tree. Rows
      // are gathered in tree order, which the test later compares with the order of the hidden
      // tabs.
      std::function<void(Widget&)>   collect = [&](Widget& w) {
        if(auto* b = dynamic_cast<Menu::ItemButton*>(&w))
          buttons.push_back(b);
        for(size_t i = 0; i < w.widgetsCount(); ++i)
          collect(w.widget(i));
      };
      collect(h.window.overlay(h.window.overlaysCount() - 1));
      for(auto* b : buttons)
        rows.push_back(b->text());
      // Guards the calls to front() below. A failed ASSERT leaves only this lambda, not the test.
      ASSERT_FALSE(buttons.empty());
      h.input.click(buttons.front()->mapToRoot(Point{buttons.front()->w() / 2, buttons.front()->h() / 2}));
    });
  });
  const Button&            b    = tabs.listButton();
  h.input.click(b.mapToRoot(Point{b.w() / 2, b.h() / 2}));
  // The hook captures local variables by reference, so it must be gone before they are, and before
  // another test starts a modal loop.
  SystemApi::onModalLoopStarted().disconnect(hook);

  std::vector<std::string> expected;
  for(const size_t i : hidden)
    expected.push_back(editors.list[i]->title());
  EXPECT_EQ(rows, expected);
  // Picking the first row has to raise the same signal as a click on that tab, with the tab's
  // index in the strip and not its row in the menu.
  EXPECT_EQ(log, std::vector<std::string>{"click " + std::to_string(hidden.front())});
  EXPECT_EQ(h.window.overlaysCount(), 0u);
}

}
