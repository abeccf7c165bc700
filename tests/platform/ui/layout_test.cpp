/*
 * Tests how layouts place the children of a widget. A table of cases drives the built-in linear
 * layout in both orientations: each case builds an owner and its children, sizes the owner and
 * compares the resulting rectangles. Separate tests plug in custom layouts and check that changes
 * to children, such as adding, hiding or a new size hint, lay the owner out again without an
 * explicit call.
 */
#include "platform/ui/layout.h"
#include "platform/ui/widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Describes one child of a table case. The policies are named relative to the layout's direction,
// so the same description serves rows and columns. The setters return the child itself so that
// they can be chained inside an initializer.
struct Child {
    Size           hint;
    SizePolicyType along  = Preferred;
    SizePolicyType across = Preferred;
    bool           hidden = false;
    Size           minSize;
    Size           maxSize = SizePolicy::maxWidgetSize();

    Child& min(Size s) {
      minSize = s;
      return *this;
    }
    Child& max(Size s) {
      maxSize = s;
      return *this;
    }
    Child& hide() {
      hidden = true;
      return *this;
    }
};

Child pref(Size hint = {}) {
  Child c;
  c.hint = hint;
  return c;
}
// Takes its hint along the layout's direction; across it, the default Preferred fills the owner,
// while Fixed keeps the hint there as well.
Child fixed(Size hint, SizePolicyType across = Preferred) {
  Child c  = pref(hint);
  c.along  = Fixed;
  c.across = across;
  return c;
}

// One row of the table. The expected rectangles are in the owner's coordinates and are read by
// child index, so the list must not be shorter than the children.
struct LayoutCase {
    std::string        name;
    Orientation        orientation;
    Size               owner;
    Margin             margins;
    int                spacing;
    std::vector<Child> children;
    std::vector<Rect>  expected; // one per child; Unplaced for hidden ones, whose geometry is left alone
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Marks a child whose rectangle is not to be compared; no laid-out child has a negative size.
constexpr Rect Unplaced{-1, -1, -1, -1};

class LinearLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

}

// Builds the case's tree and compares every placed child. Fixed children and spacing are taken off
// first and Preferred ones share the rest: a width of 200 with fixed 27 and 40 and two gaps of 5
// leaves 123. In an uneven split the last child takes the remainder, so 100 among three gives 33,
// 33 and 34.
TEST_P(LinearLayoutTable, PlacesChildren) {
  const LayoutCase& c = GetParam();
  Widget            owner;
  owner.setMargins(c.margins);
  owner.setSpacing(c.spacing);
  owner.setLayout(c.orientation);
  std::vector<Widget*> kids;
  for(const Child& k : c.children) {
    Widget& w = owner.addWidget(new Widget());
    w.setSizeHint(k.hint);
    // setSizePolicy takes the horizontal policy first, so along and across swap places for a
    // column.
    if(c.orientation == Horizontal)
      w.setSizePolicy(k.along, k.across);
    else
      w.setSizePolicy(k.across, k.along);
    w.setMinimumSize(k.minSize);
    w.setMaximumSize(k.maxSize);
    w.setVisible(!k.hidden);
    kids.push_back(&w);
  }
  // The owner is sized last, so the rectangles checked come from a layout that knows every child
  // and its limits.
  owner.resize(c.owner);
  for(size_t i = 0; i < kids.size(); ++i) {
    if(c.expected[i] != Unplaced) {
      EXPECT_EQ(kids[i]->rect(), c.expected[i]) << "child " << i;
    }
  }
}

// Margins are (left, right, top, bottom).
INSTANTIATE_TEST_SUITE_P(
    Cases, LinearLayoutTable,
    ::testing::Values(LayoutCase{"PreferredShareEquallyLastTakesRemainder",
                                 Horizontal,
                                 {100, 50},
                                 Margin(0),
                                 0,
                                 {pref(), pref(), pref()},
                                 {{0, 0, 33, 50}, {33, 0, 33, 50}, {66, 0, 34, 50}}},
                      LayoutCase{"MarginsInTheOrderLeftRightTopBottom",
                                 Horizontal,
                                 {100, 50},
                                 Margin(1, 2, 3, 4),
                                 0,
                                 {pref()},
                                 {{1, 3, 97, 43}}},
                      LayoutCase{
                          "VerticalMargins", Vertical, {100, 50}, Margin(5, 10, 2, 8), 0, {pref()}, {{5, 2, 85, 40}}},
                      LayoutCase{"SpacingBetweenVisibleChildrenOnly",
                                 Vertical,
                                 {40, 100},
                                 Margin(0),
                                 10,
                                 {pref(), pref().hide(), pref()},
                                 {{0, 0, 40, 45}, Unplaced, {0, 55, 40, 45}}},
                      LayoutCase{"FixedGetsHintRestToPreferred",
                                 Horizontal,
                                 {200, 30},
                                 Margin(0),
                                 5,
                                 {fixed({27, 27}, Fixed), pref(), fixed({40, 10})},
                                 {{0, 0, 27, 27}, {32, 0, 123, 30}, {160, 0, 40, 30}}},
                      LayoutCase{"FixedHintClampedToMinAndMax",
                                 Horizontal,
                                 {200, 30},
                                 Margin(0),
                                 0,
                                 {fixed({10, 10}).min({20, 0}), fixed({90, 10}).max({50, 100})},
                                 {{0, 0, 20, 30}, {20, 0, 50, 30}}},
                      LayoutCase{"PreferredClampedToMinAndMax",
                                 Vertical,
                                 {50, 300},
                                 Margin(0),
                                 0,
                                 {pref().max({100, 40}), pref()},
                                 {{0, 0, 50, 40}, {0, 40, 50, 260}}},
                      LayoutCase{"AcrossFixedKeepsHintPreferredFills",
                                 Vertical,
                                 {80, 60},
                                 Margin(2),
                                 0,
                                 {fixed({30, 20}, Fixed), fixed({30, 20})},
                                 {{2, 2, 30, 20}, {2, 22, 76, 20}}},
                      LayoutCase{"NoRoomLeftGivesPreferredZero",
                                 Horizontal,
                                 {50, 20},
                                 Margin(0),
                                 0,
                                 {fixed({60, 20}), pref()},
                                 {{0, 0, 60, 20}, {60, 0, 0, 20}}}));

TEST(Layout, CustomApplyLayoutRunsOnResizeAndChildChanges) {
  // Puts child i at (10i, 10i) with half the owner's size, and counts its runs. In an owner of
  // 100x60 the second child therefore gets {10, 10, 50, 30}.
  struct Diagonal : Layout {
      int  runs = 0;
      void applyLayout() override {
        ++runs;
        for(size_t i = 0; i < count(); ++i)
          at(i).setGeometry(int(i) * 10, int(i) * 10, owner()->w() / 2, owner()->h() / 2);
      }
  };
  Widget owner;
  auto*  lay = new Diagonal();
  owner.setLayout(lay);
  owner.addWidget(new Widget());
  Widget& b = owner.addWidget(new Widget());
  owner.resize(100, 60);
  EXPECT_EQ(b.rect(), (Rect{10, 10, 50, 30}));

  // Only growth is checked, so a layout may run more than once per change.
  const int before = lay->runs;
  b.setSizeHint(5, 5);
  EXPECT_GT(lay->runs, before);
}

TEST(Layout, LinearLayoutCanBeSubclassed) {
  struct Indented : LinearLayout {
      Indented() : LinearLayout(Vertical) {}
      void applyLayout() override {
        // The base class must place the children first, as it would overwrite a shift made
        // earlier. Since it sets the positions afresh on each run, the 4 pixels don't add up over
        // repeated layouts.
        LinearLayout::applyLayout();
        for(size_t i = 0; i < count(); ++i)
          at(i).setPosition(at(i).x() + 4, at(i).y());
      }
  };
  Widget owner;
  owner.setMargins(0);
  owner.setSpacing(0);
  owner.setLayout(new Indented());
  Widget& a = owner.addWidget(new Widget());
  owner.resize(50, 20);
  // Only the position is shifted: the width stays 50, so the child reaches 4 pixels past the
  // owner's right edge.
  EXPECT_EQ(a.rect(), (Rect{4, 0, 50, 20}));
}

TEST(Layout, SizeHintWithMarginsAddsThem) {
  Widget w;
  w.setSizeHint(Size{10, 20}, Margin(1, 2, 3, 4));
  // Left and right add to the width, 10 + 1 + 2, top and bottom to the height, 20 + 3 + 4.
  EXPECT_EQ(w.sizeHint(), (Size{13, 27}));
}

TEST(Layout, AddingAndShowingAChildRelayoutsTheOwner) {
  Widget owner;
  owner.setMargins(0);
  owner.setSpacing(0);
  owner.setLayout(Horizontal);
  // Sized while still empty, so the rectangles below can only come from the relayouts that the
  // child changes set off.
  owner.resize(100, 10);
  Widget& a = owner.addWidget(new Widget());
  EXPECT_EQ(a.rect(), (Rect{0, 0, 100, 10}));
  Widget& b = owner.addWidget(new Widget());
  EXPECT_EQ(a.rect(), (Rect{0, 0, 50, 10}));
  b.setVisible(false);
  EXPECT_EQ(a.rect(), (Rect{0, 0, 100, 10}));
  // Removing destroys the widget, so `a` must not be used from here on. `b` is still hidden and
  // gets the full width only when shown.
  owner.removeWidget(&a);
  b.setVisible(true);
  EXPECT_EQ(b.rect(), (Rect{0, 0, 100, 10}));
}
