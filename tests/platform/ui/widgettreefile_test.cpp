#include "uifixture.h"

#include "platform/ui/button.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/widgettreefile.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Tempest;

namespace {

class TreeFile : public ::testing::Test, public UiTest::Harness {
  public:
    Widget& named(Widget& parent, const char* name, Rect r) {
      auto& w = parent.addWidget(new Widget());
      w.setObjectName(name);
      w.setGeometry(r);
      return w;
    }
};

}

// What a script reads: window pixels through every ancestor, the part the ancestors leave
// visible, hidden branches left out, texts of unnamed buttons, overlays last.
TEST_F(TreeFile, DescribesNamedWidgetsInWindowPixelsInPaintOrder) {
  Widget& panel = named(window, "panel", Rect(100, 50, 200, 100));
  named(panel, "inner", Rect(10, 20, 30, 40));
  // Half outside the panel: its visible part ends at the panel's edge.
  named(panel, "cut", Rect(180, 90, 40, 40));
  // Wholly outside the panel (a list row scrolled away): not on screen, not listed.
  named(panel, "away", Rect(0, 300, 10, 10));
  Widget& hidden = named(window, "hidden", Rect(0, 0, 50, 50));
  named(hidden, "under-hidden", Rect(0, 0, 10, 10));
  hidden.setVisible(false);
  // Unnamed: listed with its text, and a tab in a name becomes a blank.
  auto& ok = window.addWidget(new Button("OK"));
  ok.setGeometry(Rect(5, 260, 60, 30));
  named(window, "two\twords", Rect(300, 0, 10, 10));
  // No name, no text: left out.
  window.addWidget(new Widget()).setGeometry(Rect(0, 0, 400, 300));

  auto* overlay = new UiOverlay();
  SystemApi::addOverlay(overlay);
  named(*overlay, "popup", Rect(390, 290, 20, 20));

  EXPECT_EQ(WidgetTreeFile::describe(window), "panel\t100 50 200 100\t100 50 200 100\t\n"
                                              "inner\t110 70 30 40\t110 70 30 40\t\n"
                                              "cut\t280 140 40 40\t280 140 20 10\t\n"
                                              "\t5 260 60 30\t5 260 60 30\tOK\n"
                                              "two words\t300 0 10 10\t300 0 10 10\t\n"
                                              "popup\t390 290 20 20\t390 290 10 10\t\n");
  window.setVisible(false);
  EXPECT_EQ(WidgetTreeFile::describe(window), "popup\t390 290 20 20\t390 290 10 10\t\n");
}

TEST_F(TreeFile, RewritesTheFileOnlyWhenTheTreeChanged) {
  TempDir        dir;
  const auto     path = dir / "tree.txt";
  WidgetTreeFile file(path);
  Widget&        w = named(window, "w", Rect(1, 2, 3, 4));
  file.update(window);
  EXPECT_EQ(dir.read("tree.txt"), "w\t1 2 3 4\t1 2 3 4\t\n");

  // Nothing moved: the file is not written again (a reader's copy stays whole).
  std::filesystem::remove(path);
  file.update(window);
  EXPECT_FALSE(std::filesystem::exists(path));

  w.setGeometry(Rect(5, 6, 7, 8));
  file.update(window);
  EXPECT_EQ(dir.read("tree.txt"), "w\t5 6 7 8\t5 6 7 8\t\n");
  // Only the finished file remains: the part written first was renamed over it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(TreeFile, AFileThatCannotBeWrittenIsTriedAgain) {
  TempDir        dir;
  WidgetTreeFile file(dir / "later" / "tree.txt");
  named(window, "w", Rect(1, 2, 3, 4));
  file.update(window);
  EXPECT_FALSE(std::filesystem::exists(dir / "later" / "tree.txt"));
  std::filesystem::create_directories(dir / "later");
  file.update(window);
  EXPECT_EQ(dir.read("later/tree.txt"), "w\t1 2 3 4\t1 2 3 4\t\n");
}

// The window writes the file as it paints, so that the rectangles are those on screen.
TEST_F(TreeFile, TheWindowWritesItsTreeWhenItPaints) {
  TempDir dir;
  named(window, "w", Rect(1, 2, 3, 4));
  window.setWidgetTreeFile(dir / "tree.txt");
  EXPECT_TRUE(window.hasRepaintRequest());
  VectorImage  image;
  TextureAtlas atlas;
  window.dispatchPaintEvent(image, atlas);
  EXPECT_EQ(dir.read("tree.txt"), "w\t1 2 3 4\t1 2 3 4\t\n");
}
