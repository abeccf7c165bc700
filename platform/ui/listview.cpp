/*
 * Shows a delegate's rows in a scrollable holder, using two layouts that feed each other. The
 * inner one stacks the rows and publishes their total as the holder's hint; the outer one reads
 * that hint, sizes the holder and the bar, and shifts the holder by the bar's value. Delegate
 * signals lead to a full rebuild or a refresh in place. Rows are kept as weak references in item
 * order, and bulk changes run under a hold so that the rows are laid out once at the end.
 */
#include "platform/ui/listview.h"

#include "platform/ui/layout.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/widget.h"

#include <algorithm>

namespace Tempest {

namespace {

// A minimum larger than the hint wins; the maximum is not consulted.
int rowLength(const Widget& w, Orientation o) {
  return o == Vertical ? std::max(w.sizeHint().h, w.minSize().h) : std::max(w.sizeHint().w, w.minSize().w);
}

int rowBreadth(const Widget& w, Orientation o) {
  return o == Vertical ? std::max(w.sizeHint().w, w.minSize().w) : std::max(w.sizeHint().h, w.minSize().h);
}

// Stacks the rows at their hints and makes the holder's hint their total, so that the view learns
// when a row grows.
class RowLayout : public Layout {
  public:
    explicit RowLayout(Orientation o) : orient(o) {}

    // While held, adding, hiding and taking rows does not lay out all the rows each time:
    // the view lays them out once when it is done.
    int held = 0;

    void applyLayout() override {
      if(held > 0)
        return;
      Widget&   holder = *owner();
      const int space  = holder.spacing();
      int       along = 0, across = 0, counted = 0;
      for(size_t i = 0; i < count(); ++i) {
        const Widget& r = at(i);
        if(!r.isVisible())
          continue;
        // Spacing counts only between visible rows: three rows of 20 with spacing 5 make 70.
        along += rowLength(r, orient) + (counted > 0 ? space : 0);
        across = std::max(across, rowBreadth(r, orient));
        ++counted;
      }
      // Published before the rows are placed, because a changed hint makes the view lay out again
      // and can resize the holder, whose breadth the rows take below.
      holder.setSizeHint(orient == Vertical ? Size{across, along} : Size{along, across});

      int pos = 0;
      for(size_t i = 0; i < count(); ++i) {
        Widget& r = at(i);
        if(!r.isVisible())
          continue;
        const int len = rowLength(r, orient);
        if(orient == Vertical)
          r.setGeometry(0, pos, holder.w(), len);
        else
          r.setGeometry(pos, 0, len, holder.h());
        pos += len + space;
      }
    }

  private:
    Orientation orient;
};

}

class ListView::Content : public Widget {
  public:
    explicit Content(Orientation o) {
      setMargins(0);
      setRowLayout(o);
    }

    void setRowLayout(Orientation o) {
      // A new layout starts with no holds, so this must not run while a Hold is alive: its
      // destructor would lower a counter it never raised.
      auto* made = new RowLayout(o);
      setLayout(made);
      rowLayout = made;
    }

    // Lays the rows out once, when the last hold ends.
    class Hold {
      public:
        explicit Hold(Content& c) : c(c) { ++c.rowLayout->held; }
        ~Hold() {
          // Holds nest. When invalidateView calls clearRows the count goes 1, 2, 1, and only the
          // outer hold's end lays the rows out.
          if(--c.rowLayout->held == 0)
            c.applyLayout();
        }
        Hold(const Hold&)            = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        Content& c;
    };

  private:
    RowLayout* rowLayout = nullptr;
};

// Places the rows' holder inside the margins, shifted by the scroll bar's value, and shows the
// bar only when the rows do not fit.
class ListView::ViewLayout : public Layout {
  public:
    void applyLayout() override {
      auto&        view = static_cast<ListView&>(*owner());
      const Margin m    = view.margins();
      const Size   hint = view.content->sizeHint();
      const bool   vert = view.orient == Vertical;
      const Rect   inner{m.left, m.top, std::max(view.w() - m.xMargin(), 0), std::max(view.h() - m.yMargin(), 0)};
      const int    need  = vert ? hint.h : hint.w;
      const int    room  = vert ? inner.h : inner.w;
      const int    thick = vert ? view.bar->sizeHint().w : view.bar->sizeHint().h;

      // The view asks for enough room for all its rows; scrolling starts when it is given less.
      view.setSizeHint(Size{hint.w + m.xMargin(), hint.h + m.yMargin()});
      const bool scrolls = need > room && room > 0;
      view.bar->setVisible(scrolls);
      if(scrolls) {
        view.bar->setPageSize(room);
        view.bar->setStep(std::max(room / 10, 8));
        // The range is the part that does not fit: rows of 300 in a room of 200 give values 0 to
        // 100, with a step of 20.
        view.bar->setRange(0, need - room);
      } else {
        view.bar->setRange(0, 0);
      }
      // Read after the range is set, so that any correction the bar makes to its value counts.
      const int shift = int(view.bar->value());
      if(vert) {
        const int width = scrolls ? inner.w - thick : inner.w;
        view.bar->setGeometry(inner.right() - thick, inner.y, thick, inner.h);
        // The holder is at least as long as the room, so a short list still fills the view.
        view.content->setGeometry(inner.x, inner.y - shift, std::max(width, 0), std::max(need, room));
      } else {
        const int height = scrolls ? inner.h - thick : inner.h;
        view.bar->setGeometry(inner.x, inner.bottom() - thick, inner.w, thick);
        view.content->setGeometry(inner.x - shift, inner.y, std::max(need, room), std::max(height, 0));
      }
    }
};

ListView::ListView(Orientation orientation) : orient(orientation) {
  content = &addWidget(new Content(orientation));
  bar     = &addWidget(new ScrollBar(orientation));
  bar->setVisible(false);
  bar->onValueChanged.connect([this](int64_t) { applyLayout(); });
  // Installed last, because this layout uses both content and bar as soon as it runs.
  setLayout(new ViewLayout());
}

Widget& ListView::centralWidget() const { return *content; }

void ListView::setOrientation(Orientation o) {
  if(o == orient)
    return;
  // Set before the changes below, which can trigger a layout that reads it.
  orient = o;
  content->setRowLayout(o);
  bar->setOrientation(o);
  // An offset along the old axis means nothing on the new one.
  bar->setValue(0);
  applyLayout();
  update();
}

// The view takes ownership of the raw pointer here, so nothing else may delete it.
void ListView::implSetDelegate(ListDelegate* d) { implSetDelegate(std::shared_ptr<ListDelegate>(d)); }

void ListView::implSetDelegate(std::shared_ptr<ListDelegate> d) {
  // The old rows must go back through the delegate that made them, so they are cleared before del
  // is replaced.
  clearRows();
  delegateConnections.clear();
  del = std::move(d);
  connectDelegate();
  invalidateView();
}

void ListView::removeDelegate() {
  clearRows();
  delegateConnections.clear();
  del.reset();
}

void ListView::connectDelegate() {
  if(del == nullptr)
    return;
  delegateConnections.push_back(del->onItemSelected.connectScoped([this](size_t i) { onItemSelected(i); }));
  delegateConnections.push_back(del->onInvalidateView.connectScoped([this] { invalidateView(); }));
  delegateConnections.push_back(del->onUpdateView.connectScoped([this] { updateView(); }));
}

void ListView::clearRows() {
  Content::Hold hold(*content);
  for(size_t i = 0; i < rows.size(); ++i)
    if(Widget* w = rows[i].get()) {
      if(del != nullptr)
        del->removeView(w, i);
      else
        ListDelegate::removeRow(*w);
    }
  rows.clear();
}

void ListView::invalidateView() {
  {
    Content::Hold hold(*content);
    clearRows();
    if(del == nullptr)
      return;
    const size_t n = del->size();
    rows.reserve(n);
    for(size_t i = 0; i < n; ++i) {
      Widget* w = del->createView(i, role);
      // An empty widget takes the place of a missing row, so that rows[i] keeps matching item i.
      if(w == nullptr)
        w = new Widget();
      content->addWidget(w);
      rows.emplace_back(w);
    }
  }
  // The hold has ended by now, so the holder's hint is up to date for the view's own layout.
  applyLayout();
  update();
}

void ListView::updateView() {
  if(del == nullptr)
    return;
  if(del->size() != rows.size()) {
    invalidateView();
    return;
  }
  {
    Content::Hold hold(*content);
    // Rows stand in order among the holder's children, so each search starts where the last
    // one ended.
    size_t next = 0;
    for(size_t i = 0; i < rows.size(); ++i) {
      Widget* old = rows[i].get();
      if(old == nullptr)
        continue;
      // Where the row stands among the holder's children, found before the delegate may drop it.
      const size_t count = content->widgetsCount();
      // Staying at count means not found. The search wraps around: with next 3 of 5 children it
      // tries 3, 4, 0, 1, 2.
      size_t       at    = count;
      for(size_t k = 0; k < count && at == count; ++k) {
        const size_t j = (next + k) % count;
        if(&content->widget(j) == old)
          at = j;
      }
      next        = at + 1;
      Widget* now = del->update(old, i, role);
      if(now == old)
        continue;
      if(now == nullptr)
        now = new Widget();
      // A row removed the default way stays a hidden child for a while, so the new one goes right
      // behind it. The cap covers a delegate that took the old row out at once.
      content->insertWidget(std::min(at + 1, content->widgetsCount()), now);
      rows[i] = WidgetRef(now);
    }
  }
  applyLayout();
  update();
}

void ListView::mouseWheelEvent(MouseEvent& e) {
  if(!bar->isVisible()) {
    e.ignore();
    return;
  }
  const int64_t before  = bar->value();
  // A delta smaller than one notch still scrolls a full step by its sign. Positive deltas lower
  // the value: from 60 with a step of 20, two notches lead to 20.
  const int     notches = e.delta / MouseEvent::WheelNotch;
  bar->setValue(before - int64_t(notches != 0 ? notches : (e.delta > 0 ? 1 : -1)) * bar->step());
  // At the end of the range nothing moves, and ignoring the event lets a widget further down the
  // offer take it.
  if(bar->value() == before)
    e.ignore();
}

}
