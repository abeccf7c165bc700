#include "tests/platform/ui/fontpaths.h"
#include "tests/platform/ui/uifixture.h"

#include "platform/image/pixmap.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "ui/window/baseeditor.h"
#include "ui/window/tabs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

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

struct Editors : Tabs::Source {
    std::vector<std::unique_ptr<FakeEditor>> list;
    size_t                                   editorCount() const override { return list.size(); }
    const BaseEditor&                        editor(size_t i) const override { return *list[i]; }
};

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

struct TabsTest : ::testing::Test {
    UiTest::Harness          h;
    TextureAtlas             atlas;
    Icon                     close     = solidIcon(atlas, 100);
    Icon                     closeSave = solidIcon(atlas, 200);
    Editors                  editors;
    Font                     font = interfaceFont();
    Tabs&                    tabs = h.window.addWidget(new Tabs(editors, close, closeSave, font));
    std::vector<std::string> log;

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

TEST_F(TabsTest, TabWidthIsTheHintPlus40AtLeast128) {
  struct Case {
      int hint;
      int width;
  };
  const Case cases[] = {{50, 128}, {88, 128}, {89, 129}, {120, 160}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    for(size_t i = 0; i < tabs.widgetsCount(); ++i)
      tabs.tab(i).setSizeHint(c.hint, 20);
    tabs.applyLayout();
    for(size_t i = 0; i < tabs.widgetsCount(); ++i) {
      EXPECT_EQ(tabs.tab(i).rect(), Rect(int(i) * c.width, 0, c.width, Tabs::Height));
    }
  }
}

TEST_F(TabsTest, SyncFollowsTheEditors) {
  ASSERT_EQ(tabs.widgetsCount(), 3u);
  EXPECT_EQ(tabs.tab(2).text(), "Project settings");
  editors.list.erase(editors.list.begin());
  editors.list.push_back(std::make_unique<FakeEditor>("leaf.nmsk"));
  editors.list.push_back(std::make_unique<FakeEditor>("bark.nfn"));
  tabs.syncTabs();
  ASSERT_EQ(tabs.widgetsCount(), 4u);
  EXPECT_EQ(tabs.tab(0).text(), "rust.nmat");
  EXPECT_EQ(tabs.tab(3).text(), "bark.nfn");
  editors.list.resize(1);
  tabs.syncTabs();
  ASSERT_EQ(tabs.widgetsCount(), 1u);
  EXPECT_EQ(tabs.tab(0).text(), "rust.nmat");
}

TEST_F(TabsTest, CloseButtonSitsAtTheRightAndShowsTheModifiedState) {
  for(size_t i = 0; i < tabs.widgetsCount(); ++i) {
    const Tabs::Tab& t = tabs.tab(i);
    EXPECT_EQ(t.closeButton().rect(), Rect(t.w() - 24, (t.h() - 16) / 2, 16, 16));
    EXPECT_TRUE(t.closeButton().icon().sprite(16, 16) == close.sprite(16, 16));
  }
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
  h.input.click(t.mapToRoot(Point{20, t.h() / 2}));
  const Button& c = t.closeButton();
  h.input.click(c.mapToRoot(Point{8, 8}));
  EXPECT_EQ(log, (std::vector<std::string>{"click 1", "close 1"}));
}

TEST_F(TabsTest, ClosingTheLastTabFromItsOwnCloseButton) {
  // What the editor area does: drop the editor and sync, which destroys the clicked tab.
  tabs.onTabClosed.connect([this](size_t i) {
    editors.list.erase(editors.list.begin() + std::ptrdiff_t(i));
    tabs.syncTabs();
  });
  const Button& c = tabs.tab(2).closeButton();
  h.input.click(c.mapToRoot(Point{8, 8}));
  EXPECT_EQ(log, (std::vector<std::string>{"close 2"}));
  ASSERT_EQ(tabs.widgetsCount(), 2u);
  EXPECT_EQ(tabs.tab(1).text(), "rust.nmat");
}

TEST_F(TabsTest, CurrentTabIsFilledWithAnAccentBarAndOthersAreDimmed) {
  tabs.setCurrentIndex(1);
  // The pointer over the third tab.
  h.input.move(tabs.tab(2).mapToRoot(Point{20, 5}));
  ASSERT_TRUE(tabs.tab(2).isHovered());

  VectorImage image;
  h.window.dispatchPaintEvent(image, atlas);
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
  EXPECT_EQ(texts, 1u);
}

}
