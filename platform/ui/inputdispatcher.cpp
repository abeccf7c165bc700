#include "platform/ui/inputdispatcher.h"

#include "platform/core/application.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/uiruntime.h"
#include "platform/ui/window.h"

#include <cstdlib>
#include <limits>

namespace Tempest {

namespace {

// Appends w's subtree in reverse paint order: later children (painted above) first, each
// widget after its children. p is in w's coordinates.
void collect(Widget& w, const Point& p, std::vector<WidgetRef>& out) {
  if(!w.isVisible() || !w.isEnabled() || !Rect(0, 0, w.w(), w.h()).contains(p.x, p.y))
    return;
  for(size_t i = w.widgetsCount(); i-- > 0;) {
    Widget& c = w.widget(i);
    collect(c, p - c.pos(), out);
  }
  out.emplace_back(&w);
}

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
  for(size_t i = win.overlays.size(); i-- > 0;)
    collect(*win.overlays[i], p, out);
  collect(win, p, out);
}

void InputDispatcher::mouseDown(int x, int y, MouseButton button, uint8_t modifier) {
  const Point p{x, y};
  if(Widget* g = grabber()) {
    // Another button while one is held: the holder gets it too.
    MouseEvent e(toLocal(*g, p).x, toLocal(*g, p).y, button, modifier, 0, MouseEvent::MouseDown);
    g->mouseDownEvent(e);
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

  std::vector<WidgetRef> list;
  hitList(p, list);
  for(const WidgetRef& ref : list) {
    Widget* w = ref.get();
    if(w == nullptr)
      continue;
    if(w->focusPolicy() == ClickFocus) {
      setFocus(w);
      if(!ref)
        return;
    }
    const Point l = toLocal(*w, p);
    MouseEvent  e(l.x, l.y, button, modifier, 0, MouseEvent::MouseDown, clicks);
    w->mouseDownEvent(e);
    if(!ref)
      return; // destroyed by its own handler: nothing holds the mouse
    if(e.isAccepted()) {
      grabRef          = ref;
      grabButton       = button;
      w->state.pressed = true;
      w->update();
      return;
    }
  }
}

void InputDispatcher::mouseUp(int x, int y, MouseButton button, uint8_t modifier) {
  const Point p{x, y};
  if(Widget* g = grabber()) {
    const bool last = button == grabButton;
    if(last) {
      grabRef          = WidgetRef();
      grabButton       = ButtonNone;
      g->state.pressed = false;
      g->update();
    }
    WidgetRef  ref(g);
    const Point l = toLocal(*g, p);
    MouseEvent e(l.x, l.y, button, modifier, 0, MouseEvent::MouseUp);
    g->mouseUpEvent(e);
    if(last && ref)
      setHover(hovered(), p, modifier);
    return;
  }
  std::vector<WidgetRef> list;
  hitList(p, list);
  for(const WidgetRef& ref : list) {
    Widget* w = ref.get();
    if(w == nullptr)
      continue;
    const Point l = toLocal(*w, p);
    MouseEvent  e(l.x, l.y, button, modifier, 0, MouseEvent::MouseUp);
    w->mouseUpEvent(e);
    if(!ref || e.isAccepted())
      return;
  }
}

void InputDispatcher::mouseMove(int x, int y, uint8_t modifier) {
  const Point p{x, y};
  if(Widget* g = grabber()) {
    const Point l = toLocal(*g, p);
    MouseEvent  e(l.x, l.y, grabButton, modifier, 0, MouseEvent::MouseDrag);
    g->mouseDragEvent(e);
    return;
  }
  std::vector<WidgetRef>& list = scratch;
  hitList(p, list);
  Widget* accepted = nullptr;
  for(const WidgetRef& ref : list) {
    Widget* w = ref.get();
    if(w == nullptr)
      continue;
    const Point l = toLocal(*w, p);
    MouseEvent  e(l.x, l.y, ButtonNone, modifier, 0, MouseEvent::MouseMove);
    w->mouseMoveEvent(e);
    if(ref && e.isAccepted()) {
      accepted = w;
      break;
    }
  }
  list.clear();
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
    const Point l = toLocal(*old, windowPos);
    MouseEvent  e(l.x, l.y, ButtonNone, modifier, 0, MouseEvent::MouseLeave);
    old->mouseLeaveEvent(e);
  }
  // The leave handler may have destroyed the new widget or moved the hover elsewhere.
  Widget* n = next.get();
  if(n == nullptr || hovered() != n)
    return;
  n->state.hovered = true;
  n->update();
  const Point l = toLocal(*n, windowPos);
  MouseEvent  e(l.x, l.y, ButtonNone, modifier, 0, MouseEvent::MouseEnter);
  n->mouseEnterEvent(e);
}

void InputDispatcher::mouseWheel(int x, int y, int delta, uint8_t modifier) {
  const Point p{x, y};
  std::vector<WidgetRef> list;
  hitList(p, list);
  for(const WidgetRef& ref : list) {
    Widget* w = ref.get();
    if(w == nullptr)
      continue;
    const Point l = toLocal(*w, p);
    MouseEvent  e(l.x, l.y, ButtonNone, modifier, delta, MouseEvent::MouseWheel);
    w->mouseWheelEvent(e);
    if(!ref || e.isAccepted())
      return;
  }
}

void InputDispatcher::key(KeyEvent::Type type, Event::KeyType key, char32_t ch, uint8_t modifier) {
  if(key == Event::K_NoKey && ch == 0)
    return;
  std::vector<WidgetRef> chain;
  for(Widget* w = focus() != nullptr ? focus() : &win; w != nullptr; w = w->owner())
    chain.emplace_back(w);
  for(const WidgetRef& ref : chain) {
    Widget* w = ref.get();
    if(w == nullptr || !w->isEnabled())
      continue;
    KeyEvent e(key, ch, modifier, type);
    switch(type) {
      case KeyEvent::KeyDown:   w->keyDownEvent(e); break;
      case KeyEvent::KeyRepeat: w->keyRepeatEvent(e); break;
      case KeyEvent::KeyUp:     w->keyUpEvent(e); break;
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
  const Widget* origin = focus() != nullptr ? focus() : &win;
  Shortcut*     best   = nullptr;
  size_t        bestDistance = 0;
  for(Shortcut* s : UiRuntime::instance().shortcuts()) {
    Widget* owner = s->owner();
    if(owner == nullptr || !s->matches(key, modifier) || !owner->isVisibleInTree() || owner->window() != &win)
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
  if(Widget* g = grabber(); g != nullptr && isAncestorOrSelf(w, g)) {
    grabRef          = WidgetRef();
    grabButton       = ButtonNone;
    g->state.pressed = false;
  }
}

void InputDispatcher::detached(Widget& w) {
  if(Widget* h = hovered(); h != nullptr && isAncestorOrSelf(w, h)) {
    hoverRef          = WidgetRef();
    h->state.hovered  = false;
    MouseEvent e(-1, -1, ButtonNone, 0, 0, MouseEvent::MouseLeave);
    h->mouseLeaveEvent(e);
  }
  if(Widget* f = focus(); f != nullptr && isAncestorOrSelf(w, f))
    setFocus(nullptr);
}

}
