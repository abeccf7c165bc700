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
