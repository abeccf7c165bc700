// The start dialog's pages drawn in the application's look, kept in the render folder.

#include "startfixture.h"

#include "platform/gfx/commandbuffer.h"
#include "ui/widgets/view3d.h"
#include "ui/window/pages/projectpage.h"
#include "ui/window/pages/wellcomepage.h"

#include <gtest/gtest.h>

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

}
