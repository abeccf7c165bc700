// The start dialog's pages drawn in the application's look, kept in the render folder.

#include "startfixture.h"
#include "tests/ui/widgets/layoutcheck.h"

#include "platform/gfx/commandbuffer.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "ui/widgets/view3d.h"
#include "ui/window/pages/projectpage.h"
#include "ui/window/pages/wellcomepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::StartPagesTest;

namespace {

class PagesRenderTest : public StartPagesTest {
  protected:
    // The 3D views rendered, then the window's widgets drawn over them.
    Pixmap renderAll(const std::string& name) {
      run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
      return renderWindow(*window, name);
    }

    // The window at the narrowest size it allows and at full HD, each kept as a picture and
    // checked for texts that leave their boxes or lie over icons.
    void checkScreen(const std::string& name, const std::function<void()>& show) {
      for(const Size size : {Size{640, 480}, Size{1920, 1080}}) {
        window->resize(size.w, size.h);
        for(size_t i = 0; i < window->widgetsCount(); ++i)
          window->widget(i).setGeometry(0, 0, size.w, size.h);
        show();
        run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
        VectorImage image;
        window->dispatchPaintEvent(image, *atlas);
        const std::string shot = name + "-" + std::to_string(size.w);
        keep(render(image, {0.f, 0.f, 0.f, 1.f}), shot);
        for(const std::string& fault : ZorvaTest::layoutFaults(image))
          ADD_FAILURE() << shot << ": " << fault;
      }
    }
};

TEST_F(PagesRenderTest, WelcomePageShowsTheRecentProjectsAndTheActions) {
  settings->recent = {"/home/artist/Documents/ZorvaMaterials/Rock/Rock.rpro",
                      "/home/artist/Documents/ZorvaMaterials/Крыша/Крыша.rpro"};
  auto& page       = window->addWidget(new WellcomePage());
  window->resize(800, 500);
  page.setGeometry(0, 0, 800, 500);
  const Pixmap p = renderAll("welcome-page");
  // The list's side is the page's dark grey; the right column shows the window's clear colour.
  EXPECT_EQ(px(p, 10, 490), (ZorvaTest::Rgba{26, 26, 26, 255}));
  EXPECT_GE(page.openButton().mapToRoot(Point{}).x, 500);
  EXPECT_TRUE(page.openButton().titleLabel().font().isBold());
}

TEST_F(PagesRenderTest, ProjectPageShowsTheImportedMeshAndTheHint) {
  auto& page = window->addWidget(new ProjectPage());
  window->resize(800, 500);
  page.setGeometry(0, 0, 800, 500);
  importObj(page.view(), "crate.obj");
  const Pixmap p = renderAll("project-page-mesh");
  EXPECT_EQ(page.hint(), "start new awesome project!");
  // Somewhere in the preview the quad is lit: brighter than the preview's background.
  const Rect v{page.view().mapToRoot(Point{}).x, page.view().mapToRoot(Point{}).y, page.view().w(), page.view().h()};
  ASSERT_GT(v.w, 0);
  const auto centre = px(p, v.x + v.w / 2, v.y + v.h / 2);
  EXPECT_GT(centre[0] + centre[1] + centre[2], 3 * 40) << "the mesh is drawn in the preview";

  page.kindCombo().setCurrentIndex(ProjectPage::Procedural);
  page.setNewMaterialMode();
  renderAll("project-page-procedural");
}

// A file cut off in its last face: the box names the reason and the line, its text whole inside it.
TEST_F(PagesRenderTest, ImportErrorNamesTheReasonAndTheLine) {
  auto& page = window->addWidget(new ProjectPage());
  window->resize(800, 500);
  page.setGeometry(0, 0, 800, 500);
  bool              drawn = false;
  const auto        hook  = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    VectorImage image;
    window->dispatchPaintEvent(image, *atlas);
    keep(render(image, {0.f, 0.f, 0.f, 1.f}), "project-page-import-error");
    for(const std::string& fault : ZorvaTest::layoutFaults(image))
      ADD_FAILURE() << fault;
    drawn = true;
  });
  const std::string whole = ZorvaTest::quadObj(true);
  page.view().startImport(dir.write("cut.obj", whole.substr(0, whole.size() - 9)));
  finishImport(page.view());
  SystemApi::onModalLoopStarted().disconnect(hook);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(questions, std::vector<std::string>{"Import error: the file ends early, in line 11: \"f 1/1/1 3/3\""});
}

// The hint says what to type while the name is empty, whether or not the field has the keyboard
// (the dialog gives it the keyboard), and is drawn over the field, not under its background.
TEST_F(PagesRenderTest, TheEmptyNameFieldShowsItsHint) {
  auto& page = window->addWidget(new ProjectPage());
  window->resize(800, 500);
  page.setGeometry(0, 0, 800, 500);
  for(const bool focused : {false, true}) {
    page.nameInput().setFocus(focused);
    ASSERT_EQ(page.nameInput().hasFocus(), focused);
    VectorImage image;
    window->dispatchPaintEvent(image, *atlas);
    const auto& cs   = image.commands();
    const auto  hint = std::find_if(cs.begin(), cs.end(), [](const VectorImage::Command& c) {
      return c.kind == VectorImage::CommandKind::Text && c.text == "type project name here";
    });
    ASSERT_NE(hint, cs.end()) << "focused " << focused;
    const Rect box = ZorvaTest::textBox(*hint);
    for(auto c = hint + 1; c != cs.end(); ++c)
      EXPECT_FALSE(c->kind == VectorImage::CommandKind::Rect && ZorvaTest::overlaps(ZorvaTest::shownRect(*c), box))
          << "the hint is painted over, focused " << focused;
  }
  page.nameInput().setText("Rock");
  VectorImage image;
  window->dispatchPaintEvent(image, *atlas);
  for(const auto& c : image.commands())
    EXPECT_NE(c.text, "type project name here");
}

// Names a user may give: very long, with combining marks, right to left; paths cut in the middle.
TEST_F(PagesRenderTest, EveryPageKeepsItsTextsInTheirBoxesAndOffTheIcons) {
  const std::string longName(200, 'w');
  settings->recent = {"/home/artist/Documents/ZorvaMaterials/Rock/Rock.rpro",
                      "/home/artist/Documents/ZorvaMaterials/" + longName + "/" + longName + ".rpro",
                      "/home/artist/Documents/ZorvaMaterials/Cafe\u0301/Cafe\u0301.rpro",
                      "/home/artist/Documents/ZorvaMaterials/\u05D7\u05D5\u05DE\u05E8/\u05D7\u05D5\u05DE\u05E8.rpro"};
  auto& welcome    = window->addWidget(new WellcomePage());
  checkScreen("screen-welcome", [] {});
  // The pointer resting on a link button brings up its tooltip, inside the window.
  checkScreen("screen-welcome-tooltip", [&] {
    const Widget& link = welcome.linkButton(2);
    input->move(link.mapToRoot(Point{link.w() / 2, link.h() / 2}));
    clock.advance(Window::ToolTipDelayMs);
    Application::processEvents();
    EXPECT_EQ(window->shownToolTip(), "Chat with the community");
  });
  input->move(Point{1, 1});
  EXPECT_EQ(window->shownToolTip(), "");
  window->removeWidget(&welcome);

  auto& page = window->addWidget(new ProjectPage());
  checkScreen("screen-new-project", [] {});
  importObj(page.view(), "crate.obj");
  checkScreen("screen-new-project-mesh", [] {});
  page.setNewMaterialMode();
  checkScreen("screen-new-item-procedural", [] {});
  page.setNewPaintMode();
  page.reset();
  checkScreen("screen-new-item-paint", [] {});
}

}
