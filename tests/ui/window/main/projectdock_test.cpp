// The asset browser in the editor area's Project dock: folders, the back button, the presets, a
// click on the project file that opens the project-settings editor, and an edit there that
// rewrites the project file.

#include "mainwindowfixture.h"

#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "tests/ui/window/noactions.h"
#include "ui/window/applicationactions.h"
#include "ui/window/browser/pathedit.h"
#include "ui/window/browser/projectsettngseditor.h"
#include "ui/window/projecttree.h"
#include "ui/window/shelf.h"
#include "ui/window/toolwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MainWindowTest;
using namespace Tempest;

namespace {

struct CountingActions : NoActions {
    int  newItems = 0;
    void newItem() override { ++newItems; }
};

struct ProjectDockTest : Fixture {
    CountingActions actions;
    EditorArea*     area = nullptr;

    void SetUp() override {
      stdFiles = {"materials/preset.nmat", "hdri/studio.hdr"};
      Fixture::SetUp();
      writeProject("[]");
    }
    void makeArea() {
      area = &h.window.addWidget(new EditorArea(actions, *ws, settings, look));
      area->setGeometry(0, 0, 1200, 800);
      installFakes(*area);
    }
    ProjectTree* tree() const {
      Widget& w = area->toolWindow(ToolWindow::Project);
      for(size_t i = 0; i < w.widgetsCount(); ++i)
        if(auto* t = dynamic_cast<ProjectTree*>(&w.widget(i)))
          return t;
      return nullptr;
    }
    Shelf&                   shelf() const { return tree()->shelf(); }
    std::vector<std::string> names() const {
      std::vector<std::string> out;
      for(const Shelf::Item* t : shelf().tiles())
        out.push_back(t->name());
      return out;
    }
    void click(const Widget& w) { h.input.click(w.mapToRoot(Point{w.w() / 2, w.h() / 2})); }
    void clickTile(const std::string& name) {
      for(Shelf::Item* t : shelf().tiles())
        if(t->name() == name) {
          click(*t);
          return;
        }
      ADD_FAILURE() << "no tile " << name;
    }
};

TEST_F(ProjectDockTest, TheTreeShowsOnlyWithAUserProject) {
  makeArea();
  ASSERT_NE(tree(), nullptr);
  EXPECT_FALSE(tree()->isVisible());
  ASSERT_TRUE(openP());
  EXPECT_TRUE(tree()->isVisible());
  EXPECT_TRUE(area->toolArea(EditorArea::ToolArea::Bottom).isVisible());
}

TEST_F(ProjectDockTest, BrowsingFoldersPresetsAndOpeningTheProjectSettings) {
  ASSERT_TRUE(openP());
  makeArea();
  ASSERT_NE(tree(), nullptr);
  Shelf& s = shelf();
  ASSERT_GT(s.w(), 0);
  EXPECT_EQ(names(),
            (std::vector<std::string>{"P.rpro", "notes.txt", "rock.dmat", "wood.dmat", "hdri", "images", "sub"}));

  // Into a folder, and back with the mouse's back button.
  clickTile("sub");
  EXPECT_EQ(names(), (std::vector<std::string>{"inner.txt"}));
  h.input.click(s.box().mapToRoot(Point{s.box().w() - 20, s.box().h() - 10}), ButtonBack);
  EXPECT_EQ(s.path().size(), 1u);

  // The presets follow the project's own items of the kind.
  click(s.categories().row(Shelf::Hdri));
  EXPECT_EQ(names(), (std::vector<std::string>{"sky.hdr", "studio.hdr"}));
  click(s.categories().row(Shelf::Materials));
  EXPECT_EQ(names(), (std::vector<std::string>{"preset.nmat"}));
  click(s.categories().row(Shelf::Project));

  // "Add new" reaches the root view's action.
  click(s.toolButton(Shelf::AddNew));
  EXPECT_EQ(actions.newItems, 1);

  // The project file opens in the project-settings editor.
  clickTile("P.rpro");
  pump();
  ASSERT_EQ(area->tabCount(), 1u);
  EXPECT_EQ(area->wrapper(0).editor().title(), "Project settings");
  auto* editor = dynamic_cast<ProjectSettngsEditor*>(&area->wrapper(0).editor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(area->wrapper(0).isOpened());
  ASSERT_NE(editor->pathEdit(), nullptr);

  // Typing a directory rewrites the project file.
  click(editor->pathEdit()->lineEdit());
  h.input.type("exports");
  EXPECT_NE(dir.read("P/P.rpro").find(R"("export_dir":"exports")"), std::string::npos) << dir.read("P/P.rpro");
  EXPECT_FALSE(editor->isModified());

  // Clicking it again selects the open tab.
  clickTile("P.rpro");
  pump();
  EXPECT_EQ(area->tabCount(), 1u);
}

}
