// The dock, the editor tabs and the question box in the application's look, rendered offscreen
// into pictures a person can look at, with a few pixels checked against the colours the widgets
// paint with.

#include "tests/ui/widgets/widgetfixture.h"

#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/label.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/panel.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "ui/window/baseeditor.h"
#include "ui/window/questionbox.h"
#include "ui/window/resizablearea.h"
#include "ui/window/tabs.h"
#include "ui/window/toolgroup.h"
#include "ui/window/toolwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Rgba;

namespace {

class Editor : public BaseEditor {
  public:
    Editor(std::string name, bool modified) : name(std::move(name)), modified(modified) {}
    std::string               title() const override { return name; }
    std::unique_ptr<BaseTool> createTool(uint8_t) override { return nullptr; }
    void*                     requestContent(const ProjectItem&) override { return nullptr; }
    bool                      open(const ProjectItem&) override { return true; }
    bool                      isModified() const override { return modified; }

  private:
    std::string name;
    bool        modified;
};

struct Editors : Tabs::Source {
    std::vector<std::unique_ptr<Editor>> list;
    size_t                               editorCount() const override { return list.size(); }
    const BaseEditor&                    editor(size_t i) const override { return *list[i]; }
};

// A tool window whose panel shows a few rows of text.
ToolWindow* toolWith(uint8_t kind, std::initializer_list<const char*> rows) {
  auto* t     = new ToolWindow(kind);
  auto& panel = t->addWidget(new Panel());
  panel.setLayout(Vertical);
  for(const char* r : rows)
    panel.addWidget(new Label(r));
  return t;
}

ToolGroup& group(ResizableArea& side, std::initializer_list<ToolWindow*> tools) {
  auto& g = side.addWidget(new ToolGroup());
  for(ToolWindow* t : tools)
    g.addTool(t);
  g.rebuildTabs();
  g.setCurrent(0);
  g.updateTabs();
  return g;
}

using WindowBlocksRender = ZorvaTest::WidgetTest;

// The width of the editor tab strip in a 1024 x 768 window with the default dock layout.
constexpr int StripWidthAt1024 = 655;

}

TEST_F(WindowBlocksRender, TwoGroupDockAndEditorTabs) {
  if(IsSkipped())
    return;
  Window window(900, 420);
  auto&  root = window.addWidget(new ResizableArea(Horizontal));
  root.setMargins(0);
  auto& middle = root.addWidget(new Widget());
  middle.setMargins(0);
  middle.setSpacing(0);
  middle.setLayout(Vertical);
  Editors editors;
  editors.list.push_back(std::make_unique<Editor>("wood_planks.dmat", false));
  editors.list.push_back(std::make_unique<Editor>("rust.nmat", true));
  editors.list.push_back(std::make_unique<Editor>("Project settings", false));
  auto& tabs = middle.addWidget(new Tabs(editors, res->close, res->close_save, res->down, res->smallFont));
  tabs.syncTabs();
  tabs.setCurrentIndex(1);
  middle.addWidget(new Panel());

  auto& side = root.addWidget(new ResizableArea(Vertical));
  side.setMargins(0);
  auto& top    = group(side, {toolWith(ToolWindow::Layers, {"Paint layer 2", "Fill layer 1", "Base"}),
                              toolWith(ToolWindow::ResultView3d, {"(3D view)"})});
  auto& bottom = group(side, {toolWith(ToolWindow::Properties, {"Blend: Normal", "Opacity: 100"})});
  side.setSizes({1.f, 1.f});
  root.setSizes({5.f, 2.f});
  root.setGeometry(0, 0, window.w(), window.h());

  const Pixmap out = renderWindow(window, "dock-and-tabs");

  // The current tab: grey fill under a 3-px accent bar.
  const Tabs::Tab& current = tabs.tab(1);
  EXPECT_EQ(px(out, current.x() + 4, 1), (Rgba{230, 89, 18, 255}));
  EXPECT_EQ(px(out, current.x() + 4, 5), (Rgba{66, 66, 66, 255}));
  // Another tab: the same grey at half alpha over the strip's (0.1, 0.1, 0.1).
  const int mixed = int(std::lround((0.26 * 0.5 + 0.1 * 0.5) * 255));
  EXPECT_NEAR(px(out, tabs.tab(0).x() + 4, 5)[0], mixed, 1);
  // The splitter gaps: between the columns and between the two groups.
  EXPECT_EQ(px(out, side.x() - 2, 200), (Rgba{26, 26, 26, 255}));
  EXPECT_EQ(px(out, side.x() + 40, bottom.y() - 2), (Rgba{26, 26, 26, 255}));
  // The header of a group: the current label's rectangle lighter than the rest.
  EXPECT_EQ(px(out, side.x() + 2, top.y() + 2), (Rgba{38, 38, 38, 255}));
  EXPECT_EQ(px(out, side.x() + side.w() - 3, top.y() + 2), (Rgba{26, 26, 26, 255}));
}

// Eight editors in the strip a 1024 x 768 window leaves them: the current tab, the last one,
// shows whole with its accent bar, and the list button at the right end offers the rest.
TEST_F(WindowBlocksRender, CrowdedEditorTabsKeepTheCurrentOneInView) {
  if(IsSkipped())
    return;
  Window  window(StripWidthAt1024, Tabs::Height);
  Editors editors;
  for(const char* n :
      {"rusty_metal_panels.nmat", "worn_leather_strap.nmat", "mossy_stone_wall.dmat", "painted_wood_trim.nmat",
       "brushed_copper_sheet.dmat", "cracked_asphalt.nmsk", "woven_fabric_blue.nmat", "scratched_plastic_case.dmat"})
    editors.list.push_back(std::make_unique<Editor>(n, false));
  auto& tabs = window.addWidget(new Tabs(editors, res->close, res->close_save, res->down, res->smallFont));
  tabs.setGeometry(0, 0, window.w(), window.h());
  tabs.syncTabs();
  tabs.setCurrentIndex(7);

  const Pixmap     out     = renderWindow(window, "tabs-crowded");
  const Tabs::Tab& current = tabs.tab(7);
  ASSERT_TRUE(current.isVisible());
  EXPECT_EQ(px(out, current.x() + 4, 1), (Rgba{230, 89, 18, 255}));
  EXPECT_EQ(px(out, current.x() + current.w() - 30, 1), (Rgba{230, 89, 18, 255}));
  // The list button's chevron: light pixels in its middle column, on the strip's dark fill.
  const Button& list    = tabs.listButton();
  int           lighter = 0;
  for(int y = 0; y < list.h(); ++y)
    lighter += px(out, list.x() + list.w() / 2, y)[0] > 128 ? 1 : 0;
  EXPECT_GT(lighter, 0);
  EXPECT_EQ(px(out, list.x() + 1, 1), (Rgba{26, 26, 26, 255}));
}

TEST_F(WindowBlocksRender, HeaderDragLiftsTheCurrentWindow) {
  if(IsSkipped())
    return;
  Window      window(700, 400);
  InputDriver input(window, &clock);
  window.addWidget(new Panel()).setGeometry(0, 0, 700, 400);
  auto& side = window.addWidget(new ResizableArea(Vertical));
  side.setMargins(0);
  auto& top = group(side, {toolWith(ToolWindow::Layers, {"Paint layer 2", "Fill layer 1", "Base"}),
                           toolWith(ToolWindow::ResultView3d, {"(3D view)"})});
  group(side, {toolWith(ToolWindow::Properties, {"Blend: Normal", "Opacity: 100"})});
  top.setCurrent(1);
  top.updateTabs();
  side.setGeometry(450, 0, 250, 400);

  // Pressed on the "3D view" label (the right half of the header), dragged to the middle.
  input.press(Point{600, 10});
  input.move(Point{400, 100});
  input.move(Point{300, 200});
  const Pixmap out = renderWindow(window, "dock-header-drag");

  // "3D view" follows the pointer, "Layers" stayed at the top of the side with its tab current.
  EXPECT_EQ(top.mapToRoot(Point{}), (Point{150, 190}));
  EXPECT_EQ(top.toolCount(), 1u);
  auto& rest = static_cast<ToolGroup&>(side.widget(0));
  EXPECT_EQ(rest.toolWindow(0)->title(), "Layers");
  EXPECT_EQ(px(out, 452, 2), (Rgba{38, 38, 38, 255}));
  EXPECT_EQ(px(out, 152, 192), (Rgba{38, 38, 38, 255}));

  input.release(Point{300, 200});
  Application::processEvents();
  EXPECT_EQ(rest.toolCount(), 2u);
}

TEST_F(WindowBlocksRender, QuestionBox) {
  if(IsSkipped())
    return;
  Window window(700, 400);
  window.addWidget(new Panel()).setGeometry(0, 0, 700, 400);

  VectorImage image;
  auto        hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    Application::post([&] {
      window.dispatchPaintEvent(image, *atlas);
      auto& box = dynamic_cast<QuestionBox&>(window.overlay(window.overlaysCount() - 1).widget(0));
      box.button(QuestionBox::Cancel).onClick();
    });
  });
  EXPECT_EQ(QuestionBox::ask("Save changes to \"wood_planks.dmat\"?", 13), QuestionBox::Cancel);
  SystemApi::onModalLoopStarted().disconnect(hook);
  keep(render(image, ClearColor{0.f, 0.f, 0.f, 1.f}), "question-box");
}

// A path too long for the box keeps its end, the file and the folder it lies in, and loses its
// middle; the whole text is the tooltip.
TEST_F(WindowBlocksRender, QuestionBoxWithALongPath) {
  if(IsSkipped())
    return;
  Window window(700, 400);
  window.addWidget(new Panel()).setGeometry(0, 0, 700, 400);
  const std::string text = "Export directory does not exist, nor does its parent folder: "
                           "/home/artist/Documents/ZorvaMaterials/WoodenCratesOfTheHarbour/exports/"
                           "textures_final_round/body";

  VectorImage image;
  std::string tooltip;
  auto        hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    Application::post([&] {
      window.dispatchPaintEvent(image, *atlas);
      auto& box = dynamic_cast<QuestionBox&>(window.overlay(window.overlaysCount() - 1).widget(0));
      tooltip   = box.title().toolTip();
      box.button(QuestionBox::Ok).onClick();
    });
  });
  EXPECT_EQ(QuestionBox::ask(text, QuestionBox::Ok), QuestionBox::Ok);
  SystemApi::onModalLoopStarted().disconnect(hook);
  keep(render(image, ClearColor{0.f, 0.f, 0.f, 1.f}), "question-box-long-path");

  std::vector<std::string> lines;
  for(const auto& c : image.commands())
    if(c.kind == VectorImage::CommandKind::Text)
      lines.push_back(c.text);
  const auto pathLine =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("/"); });
  ASSERT_NE(pathLine, lines.end()) << "no line of the path";
  EXPECT_TRUE(pathLine->ends_with("/textures_final_round/body")) << *pathLine;
  EXPECT_NE(pathLine->find("\u2026"), std::string::npos) << *pathLine;
  EXPECT_TRUE(pathLine->starts_with("/home/")) << *pathLine;
  EXPECT_EQ(tooltip, text);
}

// A path whose file name holds a blank keeps the file and its folder whole: the path breaks only
// at its separators, and a last folder too long for a line goes on as many as it needs, broken
// after a "_" rather than inside a word.
TEST_F(WindowBlocksRender, QuestionBoxKeepsTheFolderAndFileWhateverTheBlanksInThem) {
  if(IsSkipped())
    return;
  const struct {
      const char* name;
      std::string text;
      std::string path; // the lines laid end to end hold it: no blank of it became a break
      std::string file; // one line holds it whole
  } cases[] = {
      {"question-box-blank-in-file",
       "Export refused, nothing was written: /home/artist/Client Deliveries/ClientDeliveries_2026_December/"
       "Quad v1_Legs_Albedo.png is read-only",
       "/ClientDeliveries_2026_December/Quad v1_Legs_Albedo.png", "Quad v1_Legs_Albedo.png"},
      {"question-box-long-folder",
       "Export refused, nothing was written: /home/artist/Client Deliveries/"
       "ClientDeliveries_2026_December_Final_Approved_Round_Two/Quad v1_Legs_Albedo.png is read-only",
       "/ClientDeliveries_2026_December_Final_Approved_Round_Two/Quad v1_Legs_Albedo.png", "Quad v1_Legs_Albedo.png"},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window(700, 400);
    window.addWidget(new Panel()).setGeometry(0, 0, 700, 400);
    VectorImage image;
    std::string tooltip;
    int         textWidth = 0;
    auto        hook      = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
      Application::post([&] {
        window.dispatchPaintEvent(image, *atlas);
        auto& box = dynamic_cast<QuestionBox&>(window.overlay(window.overlaysCount() - 1).widget(0));
        tooltip   = box.title().toolTip();
        textWidth = box.title().w();
        box.button(QuestionBox::Ok).onClick();
      });
    });
    EXPECT_EQ(QuestionBox::ask(c.text, QuestionBox::Ok), QuestionBox::Ok);
    SystemApi::onModalLoopStarted().disconnect(hook);
    keep(render(image, ClearColor{0.f, 0.f, 0.f, 1.f}), c.name);

    std::vector<std::string> lines;
    for(const auto& cmd : image.commands())
      if(cmd.kind == VectorImage::CommandKind::Text)
        lines.push_back(cmd.text);
    std::string endToEnd;
    for(const std::string& l : lines)
      endToEnd += l;
    EXPECT_NE(endToEnd.find(c.path), std::string::npos) << ::testing::PrintToString(lines);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(c.file) != std::string::npos; }))
        << "the file is cut: " << ::testing::PrintToString(lines);
    // A line of the last folder ends where its name allows a break.
    for(const std::string& l : lines) {
      if(l.find("ClientDeliveries_2026") != std::string::npos) {
        EXPECT_TRUE(l.ends_with("_") || l.ends_with("/") || l.find(c.file) != std::string::npos) << l;
      }
    }
    EXPECT_GT(textWidth, 0);
    if(!tooltip.empty()) {
      EXPECT_EQ(tooltip, c.text);
    }
  }
}
