#include "ui/widgets/dragdrop.h"

#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/projectitemview.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Tempest;

// The layer the dragged widget lives in while it is lifted; no behaviour of its own.
class DragDrop::Overlay : public UiOverlay {};

namespace {

Widget* topOf(Widget* w) {
  while(w != nullptr && w->owner() != nullptr)
    w = w->owner();
  return w;
}

size_t indexIn(const Widget& parent, const Widget* w) {
  for(size_t i = 0; i < parent.widgetsCount(); ++i)
    if(&parent.widget(i) == w)
      return i;
  return parent.widgetsCount();
}

// The receiver under p (in w's coordinates): the topmost child first, then w itself.
Widget* receiverAt(Widget& w, Point p, DropOverEvent& e) {
  if(!w.isVisible() || p.x < 0 || p.y < 0 || p.x > w.w() || p.y > w.h())
    return nullptr;
  for(size_t i = w.widgetsCount(); i-- > 0;) {
    Widget& child = w.widget(i);
    if(Widget* r = receiverAt(child, p - child.pos(), e))
      return r;
  }
  if(auto* r = dynamic_cast<DropReciver*>(&w)) {
    e.ignore();
    e.setPos(p);
    r->dragOver(e);
    if(e.isAccepted())
      return &w;
  }
  return nullptr;
}

}

DropReciver::~DropReciver() = default;

void DropReciver::dragLeave(DropOverEvent& e) { e.ignore(); }

void DropReciver::dropEvent(DropOverEvent& e) { e.ignore(); }

void DropReciver::acceptProjectItems(DropOverEvent& e) {
  if(dynamic_cast<ProjectItemView*>(e.widget()) != nullptr)
    e.accept();
  else
    e.ignore();
}

void DropReciver::acceptAnything(DropOverEvent& e) { e.accept(); }

DragDrop::~DragDrop() {
  if(widget)
    cancel();
  destroyOverlay();
  *alive = false;
}

Widget* DragDrop::findReceiver(Widget& root, Point p, DropOverEvent& e) { return receiverAt(root, p, e); }

void DragDrop::cancel() {
  Widget* w = widget.get();
  if(Widget* r = target.get(); r != nullptr && lifted)
    if(auto* receiver = dynamic_cast<DropReciver*>(r)) {
      DropOverEvent leave(w, r->mapFromRoot(toWindow(Point{-1, -1})));
      leave.ignore();
      receiver->dragLeave(leave);
    }
  // The receiver may have destroyed the widget. The widget's owner is going away: it must end
  // up in no tree, and never be put back.
  if(Widget* still = widget.get())
    if(Widget* parent = still->owner())
      parent->takeWidget(still);
  widget    = WidgetRef();
  target    = WidgetRef();
  oldParent = WidgetRef();
}

Point DragDrop::toWindow(Point p) const {
  // The top of a lifted widget's tree is the overlay, which covers the window from its origin.
  return widget.get()->mapToRoot(p);
}

void DragDrop::destroyOverlay() {
  if(Widget* o = overlay.get()) {
    // A widget still in it may be the one whose handler is running: it goes at the next turn.
    if(o->widgetsCount() > 0)
      o->deleteLater();
    else
      delete o;
  }
  overlay = WidgetRef();
}

void DragDrop::mouseDown(const MouseEvent& e, Widget* w) {
  if(widget || w == nullptr)
    return;
  destroyOverlay();
  auto* o = new Overlay();
  overlay = WidgetRef(o);
  // Without a window the overlay is destroyed at once and the widget is never lifted.
  SystemApi::addOverlay(o);

  widget      = WidgetRef(w);
  oldParent   = WidgetRef(w->owner());
  oldIndex    = w->owner() != nullptr ? indexIn(*w->owner(), w) : 0;
  oldGeometry = w->rect();
  pressPoint  = e.pos();
  lifted      = false;
  target      = WidgetRef();
}

void DragDrop::mouseDrag(const MouseEvent& e) {
  Widget* w = widget.get();
  if(w == nullptr)
    return;
  const Point windowPos = toWindow(e.pos());
  if(!lifted) {
    const Point d = e.pos() - pressPoint;
    if(int(std::sqrt(double(d.x) * d.x + double(d.y) * d.y)) <= LiftDistance || !overlay)
      return;
    lifted = true;
    if(Widget* parent = w->owner())
      parent->takeWidget(w);
    overlay.get()->addWidget(w);
  }
  w->setPosition(windowPos - pressPoint);

  Widget* root = topOf(oldParent.get());
  if(root == nullptr)
    return;
  DropOverEvent ev(w, Point{});
  Widget*       found = receiverAt(*root, windowPos - root->pos(), ev);
  if(found == nullptr)
    return;
  Widget* previous = target.get();
  target           = WidgetRef(found);
  if(previous != nullptr && previous != found)
    if(auto* r = dynamic_cast<DropReciver*>(previous)) {
      DropOverEvent leave(w, previous->mapFromRoot(windowPos));
      leave.ignore();
      r->dragLeave(leave);
    }
}

bool DragDrop::mouseUp(const MouseEvent& e) {
  if(!widget) {
    destroyOverlay();
    return false;
  }
  return finish(toWindow(e.pos()));
}

bool DragDrop::finish(Point windowPos) {
  // The drag ends before the receiver hears of it: a receiver that destroys the dragged widget
  // (and this state with it) finds nothing held.
  const WidgetRef dragged   = std::exchange(widget, WidgetRef());
  const WidgetRef receiver  = std::exchange(target, WidgetRef());
  const WidgetRef parentRef = std::exchange(oldParent, WidgetRef());
  const auto      token     = alive;

  bool accepted = false;
  if(Widget* r = receiver.get(); r != nullptr && lifted) {
    DropOverEvent ev(dragged.get(), r->mapFromRoot(windowPos));
    ev.ignore();
    if(auto* rec = dynamic_cast<DropReciver*>(r)) {
      rec->dropEvent(ev);
      accepted = ev.isAccepted();
    }
  }
  if(!*token)
    return accepted;

  Widget* w = dragged.get();
  // A receiver of an asset-browser item reads the item and leaves its view alone: the view
  // belongs to the browser, which still holds it, so it goes back like a refused one.
  const bool itemLeftBehind =
      accepted && w != nullptr && w->owner() == overlay.get() && dynamic_cast<ProjectItemView*>(w) != nullptr;
  if(Widget* parent = parentRef.get(); w != nullptr && parent != nullptr && lifted && (!accepted || itemLeftBehind)) {
    if(Widget* from = w->owner())
      from->takeWidget(w);
    w->setGeometry(oldGeometry);
    parent->insertWidget(std::min(oldIndex, parent->widgetsCount()), w);
  }
  // Any other accepted widget left in the overlay goes with it.
  destroyOverlay();
  return accepted;
}
