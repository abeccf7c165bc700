/*
 * The tests lay out a ResizableArea in a window and compare the pixels its children get with the
 * weights they were given. Between neighbouring visible children lies a gap of 3 px, which is
 * taken off the length before the weights share the rest. A test first calls make for the area and
 * its children, then layOut for weights and geometry, and reads the result through widths or the
 * child rectangles. Drags and cursor checks go through the harness's input, aimed at the gap by
 * window coordinates.
 */
#include "tests/platform/ui/uifixture.h"

#include "ui/window/resizablearea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Tempest;

namespace {

struct AreaTest : ::testing::Test {
    UiTest::Harness h;
    // Points to a widget held by the window; after removeAllWidgets it must not be used until make
    // has set it again.
    ResizableArea*  area    = nullptr;
    // Not reset by make, so a test that loops over cases and counts changes sets it back itself.
    int             changed = 0;

    // A horizontal area without margins filling a window w x 100.
    void make(int width, size_t children, Orientation o = Horizontal) {
      h.window.resize(width, 100);
      area = &h.window.addWidget(new ResizableArea(o));
      area->setMargins(0);
      for(size_t i = 0; i < children; ++i)
        area->addWidget(new Widget());
      area->onLayoutChanged.connect([this] { ++changed; });
    }
    // The area takes the window's current size, so a test that wants another size resizes the
    // window before this call.
    void layOut(const std::vector<float>& w) {
      area->setSizes(w);
      area->setGeometry(0, 0, h.window.w(), h.window.h());
      area->applyLayout();
    }
    std::vector<int> widths() const {
      std::vector<int> r;
      // A hidden child is reported as -1, which tells it apart from a visible child of width 0.
      for(size_t i = 0; i < area->widgetsCount(); ++i)
        r.push_back(area->widget(i).isVisible() ? area->widget(i).w() : -1);
      return r;
    }
};

TEST_F(AreaTest, SharesTheSpaceByWeight) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
      const char*        name;
      int                width;
      std::vector<float> weights;
      size_t             children;
      std::vector<int>   expected;
  };
  // The gaps come off first: 603 - 3 = 600 splits 1:5 into 100 and 500, and 106 - 2 * 3 = 100
  // splits into 33, 33 and 34, the last child taking the pixel lost to rounding. With the short
  // list, 300 px are shared 2:1:1.
  const Case cases[] = {
      {"1 and 5 in 603 px", 603, {1, 5}, 2, {100, 500}},
      {"thirds of 100 px after the gaps", 106, {1, 1, 1}, 3, {33, 33, 34}},
      {"zero reads as 1", 303, {0, 1}, 2, {150, 150}},
      {"negative and NaN read as 1", 306, {-2, nan, 1}, 3, {100, 100, 100}},
      {"empty list reads as 1", 303, {}, 2, {150, 150}},
      {"short list: the rest read as 1", 306, {2}, 3, {150, 75, 75}},
      {"extra entries are ignored", 303, {1, 1, 7, 9}, 2, {150, 150}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.window.removeAllWidgets();
    make(c.width, c.children);
    layOut(c.weights);
    EXPECT_EQ(widths(), c.expected);
  }
}

// A child whose share is below its minimum (a dock in a small window) gets its minimum; the
// difference comes from the others as far as their own minimums allow.
TEST_F(AreaTest, MinimumSizesAreKeptAgainstTheWeights) {
  struct Case {
      const char*      name;
      std::vector<int> minimums;
      std::vector<int> expected;
  };
  // Of 630 px, 624 remain after two gaps, and 4:4:1 alone would give about 277, 277 and 69. A
  // minimum of 250 for the last leaves 374, so 187 for each of the others. With minimums 300 and
  // 200 the middle child keeps 624 - 500 = 124, and with three times 300 the last one is left with
  // 24.
  const Case cases[] = {
      {"the small share grows to its minimum", {0, 0, 250}, {187, 187, 250}},
      {"taken from the largest surplus", {300, 0, 200}, {300, 124, 200}},
      {"the last gives way when all cannot fit", {300, 300, 300}, {300, 300, 24}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.window.removeAllWidgets();
    make(630, 3);
    for(size_t i = 0; i < 3; ++i)
      area->widget(i).setMinimumSize(c.minimums[i], 0);
    layOut({4, 4, 1});
    EXPECT_EQ(widths(), c.expected);
  }
}

TEST_F(AreaTest, SecondChildStartsAfterTheGap) {
  make(603, 2);
  layOut({1, 5});
  EXPECT_EQ(area->widget(1).x(), 103);
  EXPECT_EQ(area->widget(0).h(), 100);
}

TEST_F(AreaTest, VerticalAreaStacksWithinItsMargins) {
  make(100, 2, Vertical);
  // Along the column, 210 - 5 - 2 = 203 px lie inside the margins; less the gap of 3, each child
  // gets 100. Across it, 100 - 4 - 6 = 90, and the second child starts at 5 + 100 + 3 = 108.
  h.window.resize(100, 210);
  area->setMargins(Margin(4, 6, 5, 2));
  layOut({1, 1});
  EXPECT_EQ(area->widget(0).rect(), Rect(4, 5, 90, 100));
  EXPECT_EQ(area->widget(1).rect(), Rect(4, 108, 90, 100));
}

TEST_F(AreaTest, SizesAnswerWhatWasSet) {
  make(400, 3);
  area->setSizes({0.5f, 1.f, 1.f});
  // The weights come back as given, not scaled to a common sum.
  EXPECT_EQ(area->sizes(), (std::vector<float>{0.5f, 1.f, 1.f}));
}

TEST_F(AreaTest, ChildAddedWithoutWeightRecomputesFromGeometry) {
  make(603, 2);
  layOut({1, 5});
  area->addWidget(new Widget());
  // Sizes at the moment of adding over the 603 px of space: 100, 500 and 0 (counting as 50).
  const auto s = area->sizes();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_FLOAT_EQ(s[0], 100.f / 603.f);
  EXPECT_FLOAT_EQ(s[1], 500.f / 603.f);
  EXPECT_FLOAT_EQ(s[2], 50.f / 603.f);
}

TEST_F(AreaTest, ChildAddedWithoutRoomInsideTheMarginsReadsAsOne) {
  // 10 px wide with margins of 8 on each side: no space to measure the children against.
  area = &h.window.addWidget(new ResizableArea(Horizontal));
  area->setMargins(8);
  area->setGeometry(0, 0, 10, 10);
  area->addWidget(new Widget());
  area->setSizes({3});
  area->addWidget(new Widget());
  EXPECT_EQ(area->sizes(), (std::vector<float>{3.f, 1.f}));
}

TEST_F(AreaTest, HiddenChildTakesNoSpaceAndGetsItsShareBack) {
  make(306, 3);
  layOut({1, 1, 1});
  // Hiding a child lays out the rest without a call to applyLayout. One gap goes with it: 306 - 3
  // = 303 is split into 151 and 152, and the last child starts at 151 + 3 = 154.
  area->widget(1).setVisible(false);
  EXPECT_EQ(widths(), (std::vector<int>{151, -1, 152}));
  EXPECT_EQ(area->widget(2).x(), 154);
  area->widget(1).setVisible(true);
  EXPECT_EQ(widths(), (std::vector<int>{100, 100, 100}));
}

TEST_F(AreaTest, DragMovesSpaceAndStopsAtMinimumSizes) {
  struct Case {
      const char* name;
      int         toX;
      Size        minBefore, minAfter;
      int         expectBefore;
      int         changes = 1;
  };
  // Two children of 150 px with the gap at 150..153.
  const Case cases[] = {
      {"free move right", 200, {}, {}, 199},
      {"free move left", 100, {}, {}, 99},
      {"stops at the first child's minimum", 10, {120, 0}, {}, 120},
      {"stops at the second child's minimum", 290, {}, {130, 0}, 170},
      // A minimum set later is kept by the layout at once: the drag cannot go below it.
      {"a later minimum holds", 100, {200, 0}, {}, 200, 0},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.window.removeAllWidgets();
    changed = 0;
    make(303, 2);
    layOut({1, 1});
    area->widget(0).setMinimumSize(c.minBefore);
    area->widget(1).setMinimumSize(c.minAfter);
    h.input.press({151, 50});
    h.input.move({(151 + c.toX) / 2, 50});
    h.input.move({c.toX, 50});
    EXPECT_EQ(area->widget(0).w(), c.expectBefore);
    EXPECT_EQ(area->widget(1).x(), c.expectBefore + 3);
    EXPECT_EQ(area->widget(1).w(), 300 - c.expectBefore);
    h.input.release({c.toX, 50});
    // One signal is expected for the whole drag, although the pointer moved twice; layOut and the
    // setting of minimum sizes do not count.
    EXPECT_EQ(changed, c.changes);
    // The new sizes survive the next layout.
    area->applyLayout();
    // The widths are worked out again from the stored weights, so rounding may shift the result by
    // a pixel.
    EXPECT_NEAR(area->widget(0).w(), c.expectBefore, 1);
  }
}

TEST_F(AreaTest, PressInsideAChildStartsNoDrag) {
  make(303, 2);
  layOut({1, 1});
  h.input.press({40, 50});
  h.input.move({90, 50});
  h.input.release({90, 50});
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(widths(), (std::vector<int>{150, 150}));
}

TEST_F(AreaTest, ResizeCursorShowsOverTheGapsOnly) {
  struct Case {
      const char* name;
      Orientation o;
      Point       at;
      CursorShape cursor;
  };
  // In the row, 303 px put the gap at 150..153. In the column, the height of 100 leaves 97 px for
  // two children; the first gets 48, so y = 49 lies in the gap.
  const Case cases[] = {
      {"gap of a row", Horizontal, {151, 50}, CursorShape::SizeHor},
      {"inside a child of a row", Horizontal, {40, 50}, CursorShape::Arrow},
      {"gap of a column", Vertical, {50, 49}, CursorShape::SizeVer},
      {"inside a child of a column", Vertical, {50, 20}, CursorShape::Arrow},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.window.removeAllWidgets();
    make(303, 2, c.o);
    layOut({1, 1});
    h.input.move(c.at);
    EXPECT_EQ(h.window.currentCursor(), c.cursor);
  }
}

TEST_F(AreaTest, RestoredWeightsReplaceTheCurrentOnes) {
  make(303, 2);
  layOut({1, 2});
  const ResizableArea::Weights saved = area->weights();
  area->setSizes({5, 5});
  area->setWeights(saved);
  // Read without another layOut: setWeights itself must bring back the 1:2 split of 300 px, which
  // the equal sizes had replaced.
  EXPECT_EQ(widths(), (std::vector<int>{100, 200}));
}

}
