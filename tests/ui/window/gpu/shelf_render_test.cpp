// The asset browser in the application's look: its tiles by kind, the raised hovered tile and the
// category frame, rendered into pictures and checked against what the tiles paint with.

#include "tests/ui/widgets/widgetfixture.h"

#include "app/settings.h"
#include "app/workspace.h"
#include "platform/core/application.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/listview.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/window.h"
#include "ui/window/shelf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Rgba;

namespace {

// Paints the asset shelf offscreen over a small project on disk and checks it in two ways: pixels
// of the rendered picture, and the list of paint commands with their strings, rectangles and
// clips. SetUp writes the files first and then opens the project, so a shelf created in a test
// finds them. The tests build their own window and shelf, paint it through the base fixture, and
// use texts and nameShown to compare drawn strings with the tiles' names and tooltips.
struct ShelfRender : ZorvaTest::WidgetTest {
    std::unique_ptr<Settings>  settings;
    std::unique_ptr<Workspace> ws;

    void SetUp() override {
      WidgetTest::SetUp();
      // A skip in the base SetUp only returns from that function, so this one has to stop by
      // itself before it builds on what was not set up.
      if(IsSkipped())
        return;
      settings = std::make_unique<Settings>(dir / "settings.json");
      dir.write("std/materials/preset.nmat");
      // The standard project gets its preset before the workspace is created on it; the Materials
      // test expects that preset beside the opened project's own material.
      ws = std::make_unique<Workspace>(dir.project("std"), nullptr);
      dir.write("P/notes.txt");
      dir.write("P/a rather long file name.txt");
      dir.write("P/meshes/m.dmat");
      dir.write("P/materials/rust.nmat");
      dir.write("P/images/wood.png");
      ASSERT_TRUE(ws->openProject(dir.project("P")));
    }
    // This also runs after a skipped SetUp, when both pointers are still null and resetting them
    // does nothing. The workspace goes before the settings, the reverse of their creation, and
    // both go before the base fixture's teardown.
    void TearDown() override {
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }

    // Every text command with its string.
    static std::vector<std::string> texts(const VectorImage& image) {
      std::vector<std::string> out;
      for(const auto& c : image.commands())
        if(c.kind == VectorImage::CommandKind::Text)
          out.push_back(c.text);
      return out;
    }

    // The tile's name is drawn whole, or shortened with "…" and then whole in its tooltip.
    static ::testing::AssertionResult nameShown(const Shelf& s, const std::vector<std::string>& shown,
                                                const std::string& name) {
      for(const Shelf::Item* t : s.tiles()) {
        if(t->name() != name)
          continue;
        for(const std::string& text : shown) {
          if(text == name && t->toolTip().empty())
            return ::testing::AssertionSuccess();
          // The ellipsis takes three bytes in UTF-8, so "notes…" is 8 bytes long and its first 5,
          // "notes", must begin the name. Testing the ending first keeps the subtraction from
          // wrapping on shorter strings.
          if(text.ends_with("\u2026") && name.starts_with(text.substr(0, text.size() - 3)) && t->toolTip() == name)
            return ::testing::AssertionSuccess();
        }
        // The first tile with the name decides; a later one of the same name is not looked at.
        return ::testing::AssertionFailure() << name << " is neither drawn nor shortened with its tooltip";
      }
      return ::testing::AssertionFailure() << "no tile named " << name;
    }
};

TEST_F(ShelfRender, TilesShowTheirKindsIconsAndWrappedNames) {
  if(IsSkipped())
    return;
  Window w(640, 300);
  auto&  s = w.addWidget(new Shelf());
  s.setGeometry(0, 0, 640, 300);
  // Two text files, three folders and P.rpro make six. The check is fatal because back() below
  // needs a tile.
  ASSERT_EQ(s.tiles().size(), 6u);
  const Pixmap p = renderWindow(w, "shelf-project");

  // The box's background under the last tile, the current category's accent frame.
  const Shelf::Item& last = *s.tiles().back();
  const Point        past = last.mapToRoot(Point{10, last.h() + 20});
  EXPECT_EQ(px(p, past.x, past.y), (Rgba{26, 26, 26, 255}));
  const Widget& current = s.categories().row(0);
  const Point   frame   = current.mapToRoot(Point{current.w() / 2, 0});
  EXPECT_EQ(px(p, frame.x, frame.y), (Rgba{230, 89, 18, 255}));

  // Names are drawn centred in the rectangle below the thumbnail.
  VectorImage image;
  // A second paint into a command list gives the strings, which the picture cannot.
  w.dispatchPaintEvent(image, *atlas);
  const auto shown = texts(image);
  for(const char* n : {"P.rpro", "notes.txt", "images", "materials", "meshes"})
    EXPECT_TRUE(nameShown(s, shown, n)) << ::testing::PrintToString(shown);
}

TEST_F(ShelfRender, TheHoveredTileIsDrawnLastRaisedAndClippedToTheShelf) {
  if(IsSkipped())
    return;
  Window      w(640, 300);
  InputDriver input(w, &clock);
  auto&       s = w.addWidget(new Shelf());
  s.setGeometry(0, 0, 640, 300);
  Shelf::Item* longName = nullptr;
  for(Shelf::Item* t : s.tiles())
    if(t->name() == "a rather long file name.txt")
      longName = t;
  ASSERT_NE(longName, nullptr);
  input.move(longName->mapToRoot(Point{30, 30}));
  ASSERT_TRUE(longName->isRaised());

  VectorImage image;
  w.dispatchPaintEvent(image, *atlas);
  const Font f   = Application::font();
  const int  th  = int(Shelf::nameLines(f, longName->name(), Shelf::TileWidth - 4).size()) * f.lineHeight();
  const auto org = longName->mapToRoot(Point{});
  // The raised tile grows downwards with its wrapped name: were th 45, it would be 29 higher than
  // TileHeight.
  const Rect raised{org.x, org.y, Shelf::TileWidth, Shelf::TileHeight + th - 16};
  const Rect box{s.box().mapToRoot(Point{}).x, s.box().mapToRoot(Point{}).y, s.w(), s.h()};

  // The last background fill of the grey, after every other tile, clipped to the shelf-sized
  // rectangle from the box's corner rather than to the tile.
  int fill = -1, lastText = -1;
  // Later matches overwrite earlier ones, so both indices end at the last match in paint order.
  for(size_t i = 0; i < image.commands().size(); ++i) {
    const auto& c = image.commands()[i];
    if(c.kind == VectorImage::CommandKind::Rect && c.brush.kind() == Brush::Kind::Color &&
       c.brush.color() == Color(0.27f, 0.27f, 0.27f, 1.f))
      fill = int(i);
    if(c.kind == VectorImage::CommandKind::Text && c.text.find("rather") != std::string::npos)
      lastText = int(i);
  }
  ASSERT_GE(fill, 0);
  EXPECT_EQ(ZorvaTest::rectOf(image.commands()[size_t(fill)]), raised);
  EXPECT_EQ(image.commands()[size_t(fill)].clip, box);
  EXPECT_GT(lastText, fill);
  // The first line box ends at 82, inside the tile.
  const auto& first = image.commands()[size_t(lastText)];
  // The baseline is the line box's top plus the ascent: with a line height of 15 and an ascent of
  // 12, 82 - 15 + 12 = 79 below the tile's top.
  EXPECT_EQ(int(first.points[0].y), org.y + Shelf::NameBottom - f.lineHeight() + f.ascent());
  for(size_t i = size_t(fill) + 1; i < image.commands().size(); ++i)
    EXPECT_NE(image.commands()[i].text, "notes.txt") << "the neighbours were drawn before";

  const Pixmap p = renderWindow(w, "shelf-hovered");
  // Two pixels above the raised rectangle's bottom edge; the fill's 0.27 * 255 = 68.85 rounds to
  // 69.
  EXPECT_EQ(px(p, org.x + 2, org.y + Shelf::TileHeight + th - 18), (Rgba{69, 69, 69, 255}));
}

TEST_F(ShelfRender, KindsAndTheirPresetsAndAPortraitShelf) {
  if(IsSkipped())
    return;
  Window w(640, 300);
  auto&  s = w.addWidget(new Shelf());
  s.setGeometry(0, 0, 640, 300);
  s.setCategory(Shelf::Materials);
  renderWindow(w, "shelf-materials");
  VectorImage image;
  w.dispatchPaintEvent(image, *atlas);
  const auto shown = texts(image);
  // One name comes from the opened project, the other from the standard one, so the category has
  // to list both.
  EXPECT_TRUE(nameShown(s, shown, "rust.nmat"));
  EXPECT_TRUE(nameShown(s, shown, "preset.nmat"));

  Window tall(300, 500);
  auto&  t = tall.addWidget(new Shelf());
  t.setGeometry(0, 0, 300, 500);
  renderWindow(tall, "shelf-portrait");
  EXPECT_LT(t.categories().y(), t.box().mapToRoot(Point{}).y);
}

}
