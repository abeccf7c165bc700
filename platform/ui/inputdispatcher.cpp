#include "platform/ui/inputdispatcher.h"

#include "platform/core/application.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/uiruntime.h"
#include "platform/ui/window.h"

#include <cstdlib>
#include <limits>

namespace Tempest {

// Appends w's subtree in reverse paint order: later children (painted above) first, each
// widget after its children. p is in w's coordinates and inside w. Children are tested in the
// parent's coordinates before descending, so a move over a large tree costs one rectangle test
// per child of each widget on the way down.
void InputDispatcher::collect(Widget& w, const Point& p, std::vector<WidgetRef>& out) {
  const auto& children = w.childList;
  for(size_t i = children.size(); i-- > 0;) {
    Widget& c = *children[i];
    if(c.visible && c.enabled && c.geom.contains(p.x, p.y))
      collect(c, Point{p.x - c.geom.x, p.y - c.geom.y}, out);
  }
  out.emplace_back(&w);
}

namespace {

bool isAncestorOrSelf(const Widget& ancestor, const Widget* w) {
  for(; w != nullptr; w = w->owner())
    if(w == &ancestor)
      return true;
  return false;
}

// The position of a window point in w's coordinates. Overlays cover the window from its origin,
// so the top of any tree sits at the window's (0, 0).
Point toLocal(const Widget& w, const Point& windowPos) { return w.mapFromRoot(windowPos); }

uint64_t nowMs() { return Application::instance() != nullptr ? Application::tickCount() : 0; }

}

void InputDispatcher::hitList(const Point& p, std::vector<WidgetRef>& out) const {
  out.clear();
  if(!Rect(0, 0, win.w(), win.h()).contains(p.x, p.y))
    return;
  for(size_t i = win.overlays.size(); i-- > 0;) {
    UiOverlay& o = *win.overlays[i];
    if(o.isVisible() && o.isEnabled())
      collect(o, p, out);
    if(o.isModal())
      return;
  }
  if(win.isVisible() && win.isEnabled())
    collect(win, p, out);
}

UiOverlay* InputDispatcher::modalOverlay() const {
  for(size_t i = win.overlays.size(); i-- > 0;)
    if(win.overlays[i]->isModal() && win.overlays[i]->isVisible())
      return win.overlays[i].get();
  return nullptr;
}

Widget& InputDispatcher::keyTarget() const {
  Widget* f = focus();
  if(UiOverlay* modal = modalOverlay(); modal != nullptr && (f == nullptr || !isAncestorOrSelf(*modal, f)))
    return *modal;
  return f != nullptr ? *f : win;
}

bool InputDispatcher::deliver(Widget& w, const Point& windowPos, const MouseEvent& proto, MouseHandler handler) {
  const Point l = toLocal(w, windowPos);
  MouseEvent  e(l.x, l.y, proto.button, proto.modifier, proto.delta, proto.type(), proto.clicks);
  (w.*handler)(e);
  return e.isAccepted();
}

Widget* InputDispatcher::offer(const Point& windowPos, const MouseEvent& proto, MouseHandler handler, bool& destroyed) {
  // Borrowed scratch space: no allocation per move, and a handler may dispatch again meanwhile.
  std::vector<WidgetRef> list;
  list.swap(scratch);
  hitList(windowPos, list);
  Widget* accepted = nullptr;
  destroyed        = false;
  for(const WidgetRef& ref : list) {
    Widget* w = ref.get();
    if(w == nullptr)
      continue;
    if(proto.type() == MouseEvent::MouseDown && w->focusPolicy() == ClickFocus) {
      setFocus(w);
      if(!ref) {
        destroyed = true;
        break;
      }
    }
    const bool yes = deliver(*w, windowPos, proto, handler);
    if(!ref) {
      destroyed = true;
      break;
    }
    if(yes) {
      accepted = w;
      break;
    }
  }
  list.clear();
  scratch.swap(list);
  return accepted;
}

void InputDispatcher::mouseDown(int x, int y, MouseButton button, uint8_t modifier) {
  const Point p{x, y};
  if(grabButton != ButtonNone) {
    // Another button while one is held: the holder gets it too.
    if(Widget* g = grabber())
      deliver(*g, p, MouseEvent(0, 0, button, modifier, 0, MouseEvent::MouseDown), &Widget::mouseDownEvent);
    return;
  }
  if(!Rect(0, 0, win.w(), win.h()).contains(x, y))
    return;

  const uint64_t now    = nowMs();
  uint8_t        clicks = 1;
  if(lastPressValid && lastPressButton == button && now - lastPressMs <= DoubleClickMs &&
     std::abs(x - lastPressPos.x) <= DoubleClickPx && std::abs(y - lastPressPos.y) <= DoubleClickPx) {
    clicks         = 2;
    lastPressValid = false;
  } else {
    lastPressValid  = true;
    lastPressMs     = now;
    lastPressPos    = p;
    lastPressButton = button;
  }

  bool    destroyed = false;
  Widget* w = offer(p, MouseEvent(0, 0, button, modifier, 0, MouseEvent::MouseDown, clicks), &Widget::mouseDownEvent,
                    destroyed);
  if(destroyed) {
    // The widget died in its own handler: the rest of the gesture goes nowhere.
    grabButton = button;
  } else if(w != nullptr) {
    grabRef          = WidgetRef(w);
    grabButton       = button;
    w->state.pressed = true;
    w->update();
  }
}

void InputDispatcher::mouseUp(int x, int y, MouseButton button, uint8_t modifier) {
  const Point      p{x, y};
  const MouseEvent proto(0, 0, button, modifier, 0, MouseEvent::MouseUp);
  if(grabButton != ButtonNone) {
    const bool last = button == grabButton;
    Widget*    g    = grabber();
    if(last) {
      grabRef    = WidgetRef();
      grabButton = ButtonNone;
    }
    if(g == nullptr)
      return; // the holder is gone: its release goes nowhere
    if(last) {
      g->state.pressed = false;
      g->update();
    }
    deliver(*g, p, proto, &Widget::mouseUpEvent);
    return;
  }
  bool destroyed = false;
  offer(p, proto, &Widget::mouseUpEvent, destroyed);
}

void InputDispatcher::mouseMove(int x, int y, uint8_t modifier) {
  const Point p{x, y};
  if(grabButton != ButtonNone) {
    if(Widget* g = grabber())
      deliver(*g, p, MouseEvent(0, 0, grabButton, modifier, 0, MouseEvent::MouseDrag), &Widget::mouseDragEvent);
    return;
  }
  bool    destroyed = false;
  Widget* accepted =
      offer(p, MouseEvent(0, 0, ButtonNone, modifier, 0, MouseEvent::MouseMove), &Widget::mouseMoveEvent, destroyed);
  setHover(accepted, p, modifier);
}

void InputDispatcher::setHover(Widget* w, const Point& windowPos, uint8_t modifier) {
  Widget* old = hovered();
  if(old == w)
    return;
  WidgetRef next(w);
  hoverRef = next;
  if(old != nullptr) {
    old->state.hovered = false;
    old->update();
    deliver(*old, windowPos, MouseEvent(0, 0, ButtonNone, modifier, 0, MouseEvent::MouseLeave),
            &Widget::mouseLeaveEvent);
  }
  // The leave handler may have destroyed the new widget or moved the hover elsewhere.
  Widget* n = next.get();
  if(n == nullptr || hovered() != n)
    return;
  n->state.hovered = true;
  n->update();
  deliver(*n, windowPos, MouseEvent(0, 0, ButtonNone, modifier, 0, MouseEvent::MouseEnter), &Widget::mouseEnterEvent);
}

void InputDispatcher::mouseWheel(int x, int y, int delta, uint8_t modifier) {
  bool destroyed = false;
  offer({x, y}, MouseEvent(0, 0, ButtonNone, modifier, delta, MouseEvent::MouseWheel), &Widget::mouseWheelEvent,
        destroyed);
}

void InputDispatcher::key(KeyEvent::Type type, Event::KeyType key, char32_t ch, uint8_t modifier) {
  if(key == Event::K_NoKey && ch == 0)
    return;
  std::vector<WidgetRef> chain;
  for(Widget* w = &keyTarget(); w != nullptr; w = w->owner())
    chain.emplace_back(w);
  for(const WidgetRef& ref : chain) {
    Widget* w = ref.get();
    if(w == nullptr || !w->isEnabled())
      continue;
    KeyEvent e(key, ch, modifier, type);
    switch(type) {
    case KeyEvent::KeyDown:
      w->keyDownEvent(e);
      break;
    case KeyEvent::KeyRepeat:
      w->keyRepeatEvent(e);
      break;
    case KeyEvent::KeyUp:
      w->keyUpEvent(e);
      break;
    }
    if(!ref || e.isAccepted())
      return;
  }
  if(type == KeyEvent::KeyDown)
    runShortcuts(key, modifier);
}

namespace {

// Steps from w up to the first ancestor that is also an ancestor (or self) of target, plus the
// steps from target up to it; max when they share no tree.
size_t treeDistance(const Widget* from, const Widget* target) {
  size_t up = 0;
  for(const Widget* a = from; a != nullptr; a = a->owner(), ++up) {
    size_t down = 0;
    for(const Widget* b = target; b != nullptr; b = b->owner(), ++down)
      if(a == b)
        return up + down;
  }
  return std::numeric_limits<size_t>::max();
}

}

bool InputDispatcher::runShortcuts(Event::KeyType key, uint8_t modifier) {
  const Widget*    origin       = &keyTarget();
  const UiOverlay* modal        = modalOverlay();
  Shortcut*        best         = nullptr;
  size_t           bestDistance = 0;
  for(Shortcut* s : UiRuntime::instance().shortcuts()) {
    Widget* owner = s->owner();
    if(owner == nullptr || !s->matches(key, modifier) || !owner->isVisibleInTree() || owner->window() != &win)
      continue;
    if(modal != nullptr && !isAncestorOrSelf(*modal, owner))
      continue;
    const size_t d = treeDistance(origin, owner);
    if(best == nullptr || d < bestDistance || (d == bestDistance && s->serial() > best->serial())) {
      best         = s;
      bestDistance = d;
    }
  }
  if(best == nullptr)
    return false;
  best->onActivated();
  return true;
}

void InputDispatcher::setFocus(Widget* w) {
  Widget* old = focus();
  if(old == w)
    return;
  WidgetRef next(w);
  focusRef = next;
  if(old != nullptr) {
    old->state.focus = false;
    old->update();
    FocusEvent e(false);
    old->focusEvent(e);
  }
  Widget* n = next.get();
  if(n == nullptr || focus() != n)
    return;
  n->state.focus = true;
  n->update();
  FocusEvent e(true);
  n->focusEvent(e);
}

void InputDispatcher::hidden(Widget& w) {
  detached(w);
  // The button stays held: the rest of the gesture must not reach whatever lies below.
  if(Widget* g = grabber(); g != nullptr && isAncestorOrSelf(w, g)) {
    grabRef          = WidgetRef();
    g->state.pressed = false;
  }
}

void InputDispatcher::detached(Widget& w) {
  if(Widget* h = hovered(); h != nullptr && isAncestorOrSelf(w, h)) {
    hoverRef         = WidgetRef();
    h->state.hovered = false;
    MouseEvent e(-1, -1, ButtonNone, 0, 0, MouseEvent::MouseLeave);
    h->mouseLeaveEvent(e);
  }
  if(Widget* f = focus(); f != nullptr && isAncestorOrSelf(w, f))
    setFocus(nullptr);
}

}
