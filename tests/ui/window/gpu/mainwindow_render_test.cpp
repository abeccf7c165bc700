// The main window in the application's look, rendered offscreen: without a project (the
// background picture around an empty editor area) and with a project, a text tab and the three
// docks showing their tool windows. The pictures stay in the render folder for a person to look at.

#include "tests/ui/widgets/layoutcheck.h"
#include "tests/ui/window/gpu/noframes.h"
#include "tests/ui/window/gpu/workspacewidgettest.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "platform/core/application.h"
#include "platform/ui/label.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/panel.h"
#include "platform/ui/systemapi.h"
#include "ui/window/dialogs/newfiledialog.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/main/mainwindow.h"
#include "ui/window/main/rootview.h"
#include "ui/window/toolwindow.h"

#include <gtest/gtest.h>

using namespace Tempest;
using ZorvaTest::Rgba;

namespace {

struct MainWindowRender : ZorvaTest::WorkspaceWidgetTest {
    // Without a user project the root view runs the start dialog while it is built; it is
    // closed from code at once, which leaves the program running with the empty window.
    std::unique_ptr<MainWindow> window(int w, int h) {
      auto hook = SystemApi::onModalLoopStarted().connect([](ModalLoop&) {
        Application::post([] {
          if(RootView* root = RootView::instance(); root != nullptr && root->startDialog() != nullptr)
            root->startDialog()->close();
        });
      });
      auto win  = std::make_unique<MainWindow>(w, h, std::make_unique<ZorvaTest::NoFrames>(), WindowLook::from(*res));
      SystemApi::onModalLoopStarted().disconnect(hook);
      return win;
    }
};

TEST_F(MainWindowRender, TheBackgroundPictureCoversTheWindowAndIsNeverShrunk) {
  if(IsSkipped())
    return;
  ASSERT_EQ(res->back.w(), 1920u);
  ASSERT_EQ(res->back.h(), 1080u);
  struct Case {
      int  w, h;
      Size drawn;
  };
  // Smaller than the picture: its own size. Wider: scaled by 2400 / 1920. Taller: by 1500 / 1080,
  // truncated (1920 x 1.3888... = 2666.67).
  const Case cases[] = {{640, 400, {1920, 1080}}, {2400, 1000, {2400, 1350}}, {1000, 1500, {2666, 1500}}};
  for(const Case& c : cases) {
    auto        win = window(c.w, c.h);
    VectorImage image;
    win->dispatchPaintEvent(image, res->atlas);
    ASSERT_FALSE(image.commands().empty());
    const auto& first = image.commands().front();
    EXPECT_EQ(first.brush.texture(), res->back) << c.w << "x" << c.h;
    EXPECT_EQ(ZorvaTest::rectOf(first), (Rect{0, 0, c.drawn.w, c.drawn.h})) << c.w << "x" << c.h;
  }
  auto win = window(640, 400);
  renderWindow(*win, "main-window-no-project");
}

TEST_F(MainWindowRender, AProjectWithATextTabAndTheDocks) {
  if(IsSkipped())
    return;
  dir.write("P/P.rpro", R"({"files":["P:notes.txt"]})");
  dir.write("P/notes.txt", "Notes of project P.");
  ASSERT_TRUE(ws->openProject(dir / "P/P.rpro"));
  const ProjectItem notes = ws->resolveReference("P:notes.txt");
  ItemContent       text;
  text.text = "Notes of project P.\nThe second line.";
  notes.storageRef().applyText(std::move(text), notes.storageRef().lastWriteTime());

  auto win = window(900, 560);
  for(int i = 0; i < 3; ++i) {
    clock.advance(1);
    Application::processEvents();
  }
  EditorArea& area = win->rootView().editorArea();
  ASSERT_EQ(area.tabCount(), 1u);
  ASSERT_TRUE(area.wrapper(0).isOpened());
  for(uint8_t k = 0; k < ToolWindow::KindCount; ++k) {
    auto& panel = area.toolWindow(k).addWidget(new Panel());
    panel.setLayout(Vertical);
    panel.addWidget(new Label(std::string(ToolWindow::titleOf(k)) + " panel"));
  }
  area.setCurrentTab(0);
  win->resize(900, 560);
  const Pixmap out = renderWindow(*win, "main-window-project");
  // The root view's fill shows between the areas; the top bar is (0.1, 0.1, 0.1).
  EXPECT_EQ(px(out, 450, 5)[0], 26);
  EXPECT_TRUE(area.toolArea(EditorArea::ToolArea::Right).isVisible());
  EXPECT_TRUE(area.toolArea(EditorArea::ToolArea::Bottom).isVisible());
}

// The main window as a user first sees it with a project: the project-settings and text tabs,
// the asset browser in the Project dock with names too long for their tiles, at the narrowest
// window and at full HD. Every text stays in its box and off the icons.
TEST_F(MainWindowRender, TextsStayInTheirBoxesAtTheNarrowestAndWidestWindow) {
  if(IsSkipped())
    return;
  const std::string longName = std::string(200, 'n') + ".txt";
  dir.write("P/P.rpro", R"({"files":["P:P.rpro","P:notes.txt"],
    "export_map":[{"name":"Albedo","enable":true,"format":"PNG"},{"name":"Normal","enable":false,"format":"JPEG"}]})");
  dir.write("P/notes.txt", "Notes of project P.");
  dir.write("P/" + longName, "long");
  dir.write("P/bePaint.rough.txt", "two words");
  dir.write("P/textures/readme.txt", "a folder");
  ASSERT_TRUE(ws->openProject(dir / "P/P.rpro"));

  for(const Size size : {Size{640, 480}, Size{1920, 1080}}) {
    auto win = window(size.w, size.h);
    for(int i = 0; i < 3; ++i) {
      clock.advance(1);
      Application::processEvents();
    }
    EditorArea& area = win->rootView().editorArea();
    ASSERT_EQ(area.tabCount(), 2u);
    for(size_t tab = 0; tab < area.tabCount(); ++tab) {
      area.setCurrentTab(tab);
      win->resize(size.w, size.h);
      VectorImage image;
      win->dispatchPaintEvent(image, *atlas);
      const std::string shot = "screen-main-tab" + std::to_string(tab) + "-" + std::to_string(size.w);
      keep(render(image, {0.f, 0.f, 0.f, 1.f}), shot);
      for(const std::string& fault : ZorvaTest::layoutFaults(image))
        ADD_FAILURE() << shot << ": " << fault;
    }
  }
}

}
