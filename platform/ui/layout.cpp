/*
 * Divides a widget's inner area among its visible children along one axis. The linear layout works
 * in passes: fixed children get their clamped hints, the others split what remains, and then all
 * are placed in child order. Children are reached through the owner, so count() is 0 without one,
 * while at() needs an owner and a valid index.
 */
#include "platform/ui/layout.h"

#include "platform/ui/widget.h"

#include <algorithm>
#include <vector>

namespace Tempest {

void Layout::applyLayout() {}

size_t Layout::count() const { return ownerWidget ? ownerWidget->widgetsCount() : 0; }

Widget& Layout::at(size_t i) const { return ownerWidget->widget(i); }

namespace {

// The lower limit wins when the limits conflict: 50 between a minimum of 20 and a maximum of 10
// gives 20.
int clampTo(int v, int lo, int hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

// Reads one axis of a size: width when horizontal, height when vertical.
int along(const Size& s, Orientation o) { return o == Horizontal ? s.w : s.h; }

}

void LinearLayout::applyLayout() {
  Widget* w = owner();
  if(w == nullptr)
    return;
  const Margin&     m       = w->margins();
  const Orientation across  = orient == Horizontal ? Vertical : Horizontal;
  const int         start   = orient == Horizontal ? m.left : m.top;
  const int         startX  = orient == Horizontal ? m.top : m.left;
  const int         lenAxis = along(w->size(), orient) - (orient == Horizontal ? m.xMargin() : m.yMargin());
  const int         lenX    = along(w->size(), across) - (orient == Horizontal ? m.yMargin() : m.xMargin());

  std::vector<Widget*> shown;
  for(size_t i = 0; i < count(); ++i)
    if(at(i).isVisible())
      shown.push_back(&at(i));
  if(shown.empty())
    return;

  auto policyAlong = [&](const Widget& c) {
    return orient == Horizontal ? c.sizePolicy().typeH : c.sizePolicy().typeV;
  };
  auto policyX = [&](const Widget& c) { return orient == Horizontal ? c.sizePolicy().typeV : c.sizePolicy().typeH; };

  // Goes negative when the fixed children and the spacing need more than the owner has; the
  // preferred ones then share 0 and fall back to their minimums.
  int              rest      = lenAxis - w->spacing() * int(shown.size() - 1);
  int              preferred = 0;
  std::vector<int> sizes(shown.size(), 0);
  for(size_t i = 0; i < shown.size(); ++i) {
    const Widget& c = *shown[i];
    if(policyAlong(c) == Fixed) {
      sizes[i] = clampTo(along(c.sizeHint(), orient), along(c.minSize(), orient), along(c.maxSize(), orient));
      rest -= sizes[i];
    } else {
      ++preferred;
    }
  }

  const int share = preferred > 0 ? std::max(rest, 0) / preferred : 0;
  int       left  = std::max(rest, 0);
  int       seen  = 0;
  for(size_t i = 0; i < shown.size(); ++i) {
    const Widget& c = *shown[i];
    if(policyAlong(c) == Fixed)
      continue;
    ++seen;
    // The last one takes all that is left, so the remainder is not lost: 100 among three gives 33,
    // 33 and 34. Room that an earlier child's maximum refused ends up here too.
    const int want = seen == preferred ? left : share;
    sizes[i]       = clampTo(want, along(c.minSize(), orient), along(c.maxSize(), orient));
    left           = std::max(left - sizes[i], 0);
  }

  int at = start;
  for(size_t i = 0; i < shown.size(); ++i) {
    Widget& c  = *shown[i];
    int     cx = policyX(c) == Fixed ? along(c.sizeHint(), across) : lenX;
    cx         = clampTo(cx, along(c.minSize(), across), along(c.maxSize(), across));
    if(orient == Horizontal)
      c.setGeometry(at, startX, sizes[i], cx);
    else
      c.setGeometry(startX, at, cx, sizes[i]);
    at += sizes[i] + w->spacing();
  }
}

}
