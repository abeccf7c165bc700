#pragma once

#include "platform/ui/geometry.h"

namespace Tempest {
class Widget;
}

// The size of w's visible children stacked vertically, margins left out: the widest child and
// the sum of the heights (each the larger of hint and minimum; children of no height skipped)
// with w's spacing between them.
Tempest::Size stackedChildrenSize(const Tempest::Widget& w);

// Sets w's size hint to its stacked children's size plus its margins.
void updateSizeHintFromLayout(Tempest::Widget& w);
