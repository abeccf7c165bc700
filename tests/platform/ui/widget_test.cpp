/*
 * Checks the widget tree by itself, with no window or application: who owns a child and when it is
 * destroyed, how coordinates and visibility pass through ancestors, and when a resize is reported.
 * A parent destroys the children it holds, so the tests create them with new and keep the roots on
 * the stack. A child taken out of its parent belongs to the test until it is handed back.
 */
#include "platform/ui/layout.h"
#include "platform/ui/widget.h"

#include <gtest/gtest.h>

using namespace Tempest;

TEST(Widget, OwnsItsChildrenAndTakeWidgetDetaches) {
  Widget  root;
  Widget& a = root.addWidget(new Widget());
  Widget& b = root.addWidget(new Widget());
  EXPECT_EQ(root.widgetsCount(), 2u);
  EXPECT_EQ(a.owner(), &root);

  std::unique_ptr<Widget> taken(root.takeWidget(&a));
  EXPECT_EQ(taken.get(), &a);
  EXPECT_EQ(a.owner(), nullptr);
  EXPECT_EQ(root.widgetsCount(), 1u);
  EXPECT_EQ(&root.widget(0), &b);

  root.insertWidget(0, taken.release());
  EXPECT_EQ(&root.widget(0), &a);
  root.removeWidget(&b);
  EXPECT_EQ(root.widgetsCount(), 1u);
}

TEST(Widget, RemoveDestroysTheWholeSubtree) {
  Widget    root;
  Widget&   panel = root.addWidget(new Widget());
  Widget&   leaf  = panel.addWidget(new Widget());
  // These notice when their widget is destroyed; the plain references must not be used once the
  // subtree is gone.
  WidgetRef p(&panel), l(&leaf);
  root.removeWidget(&panel);
  EXPECT_FALSE(p);
  EXPECT_FALSE(l);
  EXPECT_EQ(root.widgetsCount(), 0u);
}

TEST(Widget, DeletingAChildDirectlyDetachesItFromItsOwner) {
  Widget  root;
  Widget* child = &root.addWidget(new Widget());
  // The root has to drop the child from its list here, or its own destructor would delete it
  // again.
  delete child;
  EXPECT_EQ(root.widgetsCount(), 0u);
}

TEST(Widget, AddingAWidgetThatHasAnOwnerIsRefused) {
  Widget  a, b;
  Widget& c = a.addWidget(new Widget());
  EXPECT_THROW(b.addWidget(&c), std::logic_error);
  EXPECT_EQ(c.owner(), &a);
}

TEST(Widget, MapToRootAddsTheOffsetsOfEveryAncestor) {
  Widget  root;
  Widget& a = root.addWidget(new Widget());
  Widget& b = a.addWidget(new Widget());
  root.setPosition(1000, 1000); // the top's own position is not part of its coordinates
  a.setPosition(10, 20);
  b.setPosition(3, 4);
  // x is 1 + 3 + 10 = 14 and y is 1 + 4 + 20 = 25.
  EXPECT_EQ(b.mapToRoot({1, 1}), (Point{14, 25}));
  EXPECT_EQ(b.mapFromRoot({14, 25}), (Point{1, 1}));
}

TEST(Widget, VisibleInTreeNeedsEveryAncestorVisible) {
  Widget  root;
  Widget& a = root.addWidget(new Widget());
  Widget& b = a.addWidget(new Widget());
  EXPECT_TRUE(b.isVisibleInTree());
  a.setVisible(false);
  EXPECT_TRUE(b.isVisible());
  EXPECT_FALSE(b.isVisibleInTree());
}

TEST(Widget, ResizeEventOnlyWhenTheSizeChanges) {
  struct Sized : Widget {
      int  resizes = 0;
      void resizeEvent(SizeEvent&) override { ++resizes; }
  };
  Sized w;
  w.resize(10, 10);
  w.setPosition(5, 5);
  w.resize(10, 10);
  w.resize(-3, 4); // negative sizes become 0
  // The first resize and the one to 0 x 4 count; the move and the repeated 10 x 10 do not.
  EXPECT_EQ(w.resizes, 2);
  EXPECT_EQ(w.size(), (Size{0, 4}));
}
