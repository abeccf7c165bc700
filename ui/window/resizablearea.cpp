/*
 * Places its visible children in a row or column in proportion to their weights and lets the user
 * drag the gaps. For a layout, syncWeights brings the weights in line with the current children
 * and layoutChildren turns them into pixels. A drag goes the other way: mouseDragEvent sets the
 * geometry of two neighbours and weightsFromGeometry reads the weights back. The inLayout flag,
 * shared by both paths, keeps a geometry change from starting another layout.
 */
#include "ui/window/resizablearea.h"

#include "gpu/resources.h"
#include "platform/ui/layout.h"
#include "platform/ui/painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Tempest;

namespace {

// Weights are summed and divided by their total, so a single NaN, infinity or negative value would
// spoil every share.
bool usableWeight(float w) { return std::isfinite(w) && w > 0.f; }

}

class ResizableArea::Layout : public Tempest::Layout {
  public:
    explicit Layout(ResizableArea& area) : area(area) {}
    void applyLayout() override { area.layoutChildren(); }

  private:
    ResizableArea& area;
};

ResizableArea::ResizableArea(Orientation o) : orient(o) {
  setSpacing(GapSize);
  // setOrientation applies the layout at once, so the spacing and the Layout object have to be in
  // place first.
  setLayout(new Layout(*this));
  setOrientation(o);
}

ResizableArea::~ResizableArea() = default;

void ResizableArea::setOrientation(Orientation o) {
  orient = o;
  applyLayout();
  setCursorShape(o == Vertical ? CursorShape::SizeVer : CursorShape::SizeHor);
}

// Entries match children by position, hidden ones included. With three children, {2, -1} gives the
// weights 2, 1 and 1. Nothing moves until the next layout.
void ResizableArea::setSizes(const std::vector<float>& list) {
  for(size_t i = 0; i < widgetsCount(); ++i)
    weight[&widget(i)] = i < list.size() && usableWeight(list[i]) ? list[i] : 1.f;
  syncWeights();
}

std::vector<float> ResizableArea::sizes() const {
  std::vector<float> ret(widgetsCount(), 0.f);
  for(size_t i = 0; i < widgetsCount(); ++i)
    if(auto it = weight.find(&widget(i)); it != weight.end())
      ret[i] = it->second;
  return ret;
}

ResizableArea::Weights ResizableArea::weights() const { return Weights{weight, total, count}; }

void ResizableArea::setWeights(const Weights& w) {
  weight = w.weight;
  total  = w.total;
  count  = w.count;
  applyLayout();
}

int ResizableArea::along(const Point& p) const { return orient == Vertical ? p.y : p.x; }
int ResizableArea::near(const Rect& r) const { return orient == Vertical ? r.y : r.x; }
int ResizableArea::extent(const Rect& r) const { return orient == Vertical ? r.h : r.w; }
int ResizableArea::extent(const Size& s) const { return orient == Vertical ? s.h : s.w; }

int ResizableArea::space() const {
  const Margin& m = margins();
  return orient == Vertical ? h() - m.yMargin() : w() - m.xMargin();
}

// Calls weightsFromGeometry, which calls back here; the recursion ends because by then each
// visible child has a weight.
void ResizableArea::syncWeights() {
  for(size_t i = 0; i < widgetsCount(); ++i) {
    const Widget& c = widget(i);
    if(c.isVisible() && weight.find(&c) == weight.end()) {
      // A child that came without a weight: every share follows the sizes on screen now.
      weightsFromGeometry();
      return;
    }
  }

  // Keys are child addresses: a stale entry could otherwise pass its weight to a new child at the
  // same address.
  for(auto it = weight.begin(); it != weight.end();) {
    bool child = false;
    for(size_t i = 0; i < widgetsCount() && !child; ++i)
      child = &widget(i) == it->first;
    it = child ? std::next(it) : weight.erase(it);
  }

  // Hidden children are left out of the sums but keep their weight, and so regain their share when
  // shown again.
  total = 0.f;
  count = 0;
  for(size_t i = 0; i < widgetsCount(); ++i) {
    const Widget& c = widget(i);
    if(!c.isVisible())
      continue;
    float& wt = weight[&c];
    if(!usableWeight(wt))
      wt = 1.f;
    total += wt;
    ++count;
  }
}

// Weights become fractions of the space: in 400 pixels, children of 300 and 96 get 0.75 and 0.24.
// They need not add up to 1, since the layout divides by the total. Extents under 50 count as 50,
// so that a child without a size yet still gets a share.
void ResizableArea::weightsFromGeometry() {
  const int s = space();
  if(w() > 0 && h() > 0 && s > 0) {
    for(size_t i = 0; i < widgetsCount(); ++i) {
      const Widget& c = widget(i);
      if(c.isVisible())
        weight[&c] = float(std::max(extent(c.rect()), 50)) / float(s);
    }
  } else {
    // Nothing on screen to measure yet: the newcomers share like everybody else.
    for(size_t i = 0; i < widgetsCount(); ++i)
      weight.try_emplace(&widget(i), 1.f);
  }
  syncWeights();
}

void ResizableArea::layoutChildren() {
  if(inLayout)
    return;
  inLayout = true;
  struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
  } reset{inLayout};

  if(w() <= 0 || h() <= 0)
    return;
  syncWeights();
  if(total <= 0.f)
    return;

  const Margin& m     = margins();
  int           start = orient == Vertical ? m.top : m.left;
  int           avail = space();
  if(count > 1)
    avail -= (count - 1) * spacing();
  int              remaining = avail;
  int              placed    = 0;
  std::vector<int> sizes(widgetsCount(), 0);
  for(size_t i = 0; i < widgetsCount(); ++i) {
    Widget& c = widget(i);
    if(!c.isVisible())
      continue;
    ++placed;
    // The last visible child takes the remainder, so rounding loses no pixel: 100 over three equal
    // weights gives 33, 33 and 34.
    sizes[i] = placed == count ? remaining : int(float(avail) * (weight[&c] / total));
    remaining -= sizes[i];
  }
  // A child below its minimum (a dock that would cut its contents) takes the difference from
  // the others, a pixel at a time from the largest surplus, as far as they have room above their
  // own minimum; what cannot fit even so is taken from the last children.
  int deficit = 0;
  for(size_t i = 0; i < widgetsCount(); ++i)
    if(widget(i).isVisible() && sizes[i] < extent(widget(i).minSize())) {
      deficit += extent(widget(i).minSize()) - sizes[i];
      sizes[i] = extent(widget(i).minSize());
    }
  // With sizes 33, 33, 34 and minimums 50, 10, 10, the first child grows to 50 and leaves a
  // deficit of 17, which the other two pay off down to 25 each.
  while(deficit > 0) {
    size_t richest = widgetsCount();
    int    surplus = 0;
    for(size_t i = 0; i < widgetsCount(); ++i)
      if(widget(i).isVisible() && sizes[i] - extent(widget(i).minSize()) > surplus) {
        richest = i;
        surplus = sizes[i] - extent(widget(i).minSize());
      }
    if(richest == widgetsCount())
      break;
    --sizes[richest];
    --deficit;
  }
  for(size_t i = widgetsCount(); i-- > 0 && deficit > 0;) {
    const int take = std::min(deficit, sizes[i]);
    sizes[i] -= take;
    deficit -= take;
  }
  for(size_t i = 0; i < widgetsCount(); ++i) {
    Widget& c = widget(i);
    if(!c.isVisible())
      continue;
    if(orient == Vertical)
      c.setGeometry(m.left, start, w() - m.xMargin(), sizes[i]);
    else
      c.setGeometry(start, m.top, sizes[i], h() - m.yMargin());
    start += sizes[i] + spacing();
  }
}

// Both edges count as the gap, and the outputs are written only when one is found.
bool ResizableArea::gapAt(int a, Widget*& prevOut, Widget*& nextOut) {
  Widget* prev = nullptr;
  for(size_t i = 0; i < widgetsCount(); ++i) {
    Widget& c = widget(i);
    if(!c.isVisible())
      continue;
    if(prev != nullptr && near(prev->rect()) + extent(prev->rect()) <= a && a <= near(c.rect())) {
      prevOut = prev;
      nextOut = &c;
      return true;
    }
    prev = &c;
  }
  return false;
}

void ResizableArea::mouseDownEvent(MouseEvent& e) {
  const int a    = along(e.pos());
  Widget*   prev = nullptr;
  Widget*   next = nullptr;
  if(!gapAt(a, prev, next)) {
    e.ignore();
    return;
  }
  dragging   = true;
  before     = WidgetRef(prev);
  after      = WidgetRef(next);
  // The drag is measured from the press position and the rectangles at that moment, so clamped or
  // rounded moves do not add up.
  pressAt    = a;
  beforeRect = prev->rect();
  afterRect  = next->rect();
}

void ResizableArea::mouseDragEvent(MouseEvent& e) {
  Widget* b = before.get();
  Widget* f = after.get();
  if(b == nullptr || f == nullptr)
    return;
  int d = along(e.pos()) - pressAt;
  // Stops at the minimum: 200 pixels with a minimum of 150 turn a move of -80 into -50.
  if(d < 0 && extent(beforeRect) + d < extent(b->minSize()))
    d = extent(b->minSize()) - extent(beforeRect);
  if(d > 0 && extent(afterRect) - d < extent(f->minSize()))
    d = extent(afterRect) - extent(f->minSize());

  Rect nb = beforeRect, na = afterRect;
  if(orient == Vertical) {
    nb.h += d;
    na.y += d;
    na.h -= d;
  } else {
    nb.w += d;
    na.x += d;
    na.w -= d;
  }
  // Without the flag, a layout set off by setGeometry would use the old weights and undo the drag.
  inLayout = true;
  b->setGeometry(nb);
  f->setGeometry(na);
  weightsFromGeometry();
  inLayout = false;
  update();
}

void ResizableArea::mouseUpEvent(MouseEvent&) {
  if(!dragging)
    return;
  dragging = false;
  before   = WidgetRef();
  after    = WidgetRef();
  // Emitted once on release, not during the drag, and also when the gap was pressed but not moved.
  onLayoutChanged();
}

void ResizableArea::mouseMoveEvent(MouseEvent& e) {
  // Taken over a gap, so that the resize cursor shows there; elsewhere the move goes on to what
  // lies behind, and a child that takes no moves does not show the resize cursor.
  Widget* prev = nullptr;
  Widget* next = nullptr;
  if(!gapAt(along(e.pos()), prev, next))
    e.ignore();
}

void ResizableArea::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  bool first = true;
  for(size_t i = 0; i < widgetsCount(); ++i) {
    const Widget& c = widget(i);
    if(!c.isVisible())
      continue;
    if(!first) {
      if(orient == Vertical)
        p.drawRect(0, c.y() - spacing(), w(), spacing());
      else
        p.drawRect(c.x() - spacing(), 0, spacing(), h());
    }
    first = false;
  }
}
