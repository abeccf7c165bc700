#include "ui/widgets/dragdrop.h"

#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/dropreciver.h"

#include <algorithm>
#include <cmath>

using namespace Tempest;

void DropReciver::dragLeave(DropOverEvent& e) { e.ignore(); }

void DropReciver::dropEvent(DropOverEvent& e) { e.ignore(); }

class DragDrop::Overlay : public UiOverlay {};

DragDrop::~DragDrop() {
  Widget* w = held.get();
  if(w != nullptr) {
    if(Widget* r = target.get())
      if(auto* d = dynamic_cast<DropReciver*>(r)) {
        DropOverEvent e(w, r->mapFromRoot(w->mapToRoot(Point{-1, -1})));
        d->dragLeave(e);
      }
    // The widget is on its way out: the overlay must not destroy it a second time.
    if(Widget* o = overlay.get(); o != nullptr && w->owner() == o)
      o->takeWidget(w);
  }
  destroyOverlay();
}

void DragDrop::destroyOverlay() {
  Widget* o = overlay.get();
  overlay   = WidgetRef();
  delete o;
}

Point DragDrop::windowPos(const MouseEvent& e) const {
  const Widget* s = source.get();
  return s != nullptr ? s->mapToRoot(e.pos()) : e.pos();
}

void DragDrop::mouseDown(const MouseEvent& e, Widget& widget, Widget* src) {
  if(held)
    return;
  destroyOverlay();
  auto* o = new Overlay();
  overlay = WidgetRef(o);
  SystemApi::addOverlay(o);

  held       = WidgetRef(&widget);
  source     = WidgetRef(src != nullptr ? src : &widget);
  pressWindow = windowPos(e);
  pressPoint  = widget.mapFromRoot(pressWindow);
  Widget* p  = widget.owner();
  oldParent  = WidgetRef(p);
  oldIndex   = 0;
  oldRect    = widget.rect();
  if(p != nullptr)
    for(size_t i = 0; i < p->widgetsCount(); ++i)
      if(&p->widget(i) == &widget)
        oldIndex = i;
  target = WidgetRef();
  lifted = false;
}

void DragDrop::mouseDrag(const MouseEvent& e) {
  Widget* w = held.get();
  if(w == nullptr)
    return;
  const Point at = windowPos(e);
  if(!lifted) {
    const double dx = at.x - pressWindow.x, dy = at.y - pressWindow.y;
    if(int(std::sqrt(dx * dx + dy * dy)) <= LiftDistance)
      return;
    Widget* o = overlay.get();
    if(o == nullptr)
      return;
    lifted = true;
    if(Widget* p = w->owner())
      p->takeWidget(w);
    o->addWidget(w);
  }
  w->setPosition(at - pressPoint);

  Widget* p = oldParent.get();
  if(p == nullptr)
    return;
  Widget* root = p;
  while(root->owner() != nullptr)
    root = root->owner();
  DropOverEvent ev(w, Point{});
  Widget* found = findReceiver(*root, at, ev);
  if(found == nullptr)
    return;
  // A drag that leaves every accepting widget still belongs to the last one that accepted it.
  Widget* previous = target.get();
  target           = WidgetRef(found);
  if(previous != nullptr && previous != found)
    if(auto* d = dynamic_cast<DropReciver*>(previous)) {
      DropOverEvent leave(w, previous->mapFromRoot(at));
      d->dragLeave(leave);
    }
}

Widget* DragDrop::findReceiver(Widget& root, const Point& p, DropOverEvent& e) {
  if(p.x < 0 || p.y < 0 || p.x > root.w() || p.y > root.h() || !root.isVisible())
    return nullptr;
  WidgetRef self(&root);
  for(size_t i = root.widgetsCount(); i-- > 0;) {
    if(i >= root.widgetsCount())
      continue; // a receiver asked before changed the children
    Widget& c = root.widget(i);
    if(Widget* r = findReceiver(c, p - c.pos(), e))
      return r;
    if(!self)
      return nullptr;
  }
  if(auto* d = dynamic_cast<DropReciver*>(&root)) {
    e.ignore();
    e.setPos(p);
    d->dragOver(e);
    if(e.isAccepted())
      return &root;
  }
  return nullptr;
}

bool DragDrop::mouseUp(const MouseEvent& e) {
  Widget*    w        = held.get();
  Widget*    r        = target.get();
  const bool wasLifted = lifted;
  bool       accepted = false;
  if(w != nullptr && r != nullptr && wasLifted) {
    DropOverEvent drop(w, r->mapFromRoot(windowPos(e)));
    if(auto* d = dynamic_cast<DropReciver*>(r))
      d->dropEvent(drop);
    accepted = drop.isAccepted();
  }

  w               = held.get();
  Widget* o       = overlay.get();
  Widget* p       = oldParent.get();
  if(w != nullptr && o != nullptr && w->owner() == o) {
    o->takeWidget(w);
    if(!accepted && p != nullptr) {
      // Where it was: the parent's layout, if it has one, places it anew.
      w->setGeometry(oldRect);
      p->insertWidget(std::min(oldIndex, p->widgetsCount()), w);
    }
    else
      // Taken, but left in the overlay (a group merged into another): it goes at the next loop
      // turn, since the handlers that dragged it are still running.
      w->deleteLater();
  }

  held      = WidgetRef();
  target    = WidgetRef();
  oldParent = WidgetRef();
  source    = WidgetRef();
  destroyOverlay();
  return accepted;
}
