#pragma once

#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"

namespace Tempest {
class Widget;
}

// The size of w's visible children stacked vertically, margins left out: the widest child and
// the sum of the heights (each the larger of hint and minimum; children of no height skipped)
// with w's spacing between them.
Tempest::Size stackedChildrenSize(const Tempest::Widget& w);

// The size of w's visible children side by side, margins left out: the sum of the widths (each
// the larger of hint and minimum; children of no width skipped) with w's spacing between them,
// and the tallest child.
Tempest::Size sideBySideChildrenSize(const Tempest::Widget& w);

// Sets w's size hint to its stacked children's size plus its margins.
void updateSizeHintFromLayout(Tempest::Widget& w);

// A vertical linear layout whose owner's size hint follows its children: each time it lays them
// out it first sets the hint as updateSizeHintFromLayout does, so that a child growing (its
// caption going above its field in a narrow panel) makes the row that holds it grow too.
class StackedHintLayout : public Tempest::LinearLayout {
  public:
    StackedHintLayout() : LinearLayout(Tempest::Vertical) {}
    void applyLayout() override;
};
