/*
 * Adds up the room a widget's visible children ask for, stacked or side by side. The stacked total
 * can become the widget's own size hint, which StackedHintLayout refreshes before each layout
 * pass.
 */
#include "ui/widgets/sizehintfromlayout.h"

#include "platform/ui/widget.h"

#include <algorithm>

using namespace Tempest;

Size stackedChildrenSize(const Widget& w) {
  int width = 0, height = 0, n = 0;
  for(size_t i = 0; i < w.widgetsCount(); ++i) {
    const Widget& c = w.widget(i);
    if(!c.isVisible())
      continue;
    const int ch = std::max(c.sizeHint().h, c.minSize().h);
    if(ch <= 0)
      continue;
    width = std::max(width, std::max(c.sizeHint().w, c.minSize().w));
    height += ch;
    ++n;
  }
  // Gaps lie only between counted children: heights 20 and 30 with spacing 4 give 54, and a lone
  // child adds no gap.
  if(n > 1)
    height += w.spacing() * (n - 1);
  return Size(width, height);
}

Size sideBySideChildrenSize(const Widget& w) {
  int width = 0, height = 0, n = 0;
  for(size_t i = 0; i < w.widgetsCount(); ++i) {
    const Widget& c = w.widget(i);
    if(!c.isVisible())
      continue;
    const int cw = std::max(c.sizeHint().w, c.minSize().w);
    if(cw <= 0)
      continue;
    width += cw;
    height = std::max(height, std::max(c.sizeHint().h, c.minSize().h));
    ++n;
  }
  if(n > 1)
    width += w.spacing() * (n - 1);
  return Size(width, height);
}

void updateSizeHintFromLayout(Widget& w) { w.setSizeHint(stackedChildrenSize(w), w.margins()); }

void StackedHintLayout::applyLayout() {
  if(Widget* w = owner())
    updateSizeHintFromLayout(*w);
  LinearLayout::applyLayout();
}
