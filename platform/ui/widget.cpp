/*
 * Keeps a tree of owned widgets in step with layout, painting and input. A change to the child
 * list or to a widget's size runs the layout of its children, while a change to its hint, limits
 * or visibility runs its owner's. Repaint requests and input notices look up the window through
 * the parent links and the top widget's host; in a tree without a window they are dropped. A
 * taken, hidden or disabled widget is reported to the input dispatcher before its own state
 * changes.
 */
#include "platform/ui/widget.h"

#include "platform/ui/inputdispatcher.h"
#include "platform/ui/layout.h"
#include "platform/ui/uiruntime.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <stdexcept>

namespace Tempest {

// self is a shared cell that holds this pointer. Each WidgetRef shares the cell, which can outlive
// the widget and reads null once the destructor has cleared it.
Widget::Widget() : lay(std::make_unique<Layout>()), self(std::make_shared<Widget*>(this)) { lay->ownerWidget = this; }

Widget::~Widget() {
  // Every weak reference (grab, hover, focus, pending deletion, shortcut owner) sees the widget
  // gone from here on.
  *self = nullptr;
  if(Widget* p = parent) {
    p->detach(this);
    p->applyLayout();
    p->update();
  }
  // Children go last to first, each detaching itself from this list.
  while(!childList.empty()) {
    Widget* c = childList.back();
    // With no parent, the child's destructor skips detach, layout and repaint on this
    // half-destroyed widget.
    c->parent = nullptr;
    childList.pop_back();
    delete c;
  }
}

void Widget::insertWidgetImpl(size_t at, Widget* w) {
  // Both throws come before any change, so on failure the caller still owns w.
  if(w == nullptr)
    throw std::invalid_argument("null widget");
  if(w->parent != nullptr || w == this)
    throw std::logic_error("widget already has an owner");
  at = std::min(at, childList.size());
  childList.insert(childList.begin() + std::ptrdiff_t(at), w);
  w->parent = this;
  applyLayout();
  update();
}

// Only unlinks: layout, repaint and the notice to the input dispatcher are left to the caller.
void Widget::detach(Widget* w) {
  auto it = std::find(childList.begin(), childList.end(), w);
  if(it == childList.end())
    return;
  childList.erase(it);
  w->parent = nullptr;
}

Widget* Widget::takeWidget(Widget* w) {
  if(w == nullptr || w->parent != this)
    return nullptr;
  if(Window* win = window())
    win->input->detached(*w);
  detach(w);
  applyLayout();
  update();
  return w;
}

void Widget::removeWidget(Widget* w) {
  if(takeWidget(w) != nullptr)
    delete w;
}

void Widget::removeWidgets(std::span<Widget* const> ws) {
  std::vector<Widget*> removed;
  removed.reserve(ws.size());
  Window* win = window();
  for(Widget* w : ws) {
    if(w == nullptr || w->parent != this)
      continue;
    // Hover and focus leave the widget while it still stands in the tree.
    if(win != nullptr)
      win->input->detached(*w);
    // The cleared parent marks the child for the single erase pass below. It also makes a second
    // mention of the child in ws fail the test above, so it is deleted once.
    w->parent = nullptr;
    removed.push_back(w);
  }
  if(removed.empty())
    return;
  std::erase_if(childList, [](const Widget* c) { return c->parent == nullptr; });
  // Last to first, as the destructor destroys children.
  for(auto it = removed.rbegin(); it != removed.rend(); ++it)
    delete *it;
  applyLayout();
  update();
}

void Widget::removeAllWidgets() {
  const std::vector<Widget*> all = childList;
  removeWidgets(all);
}

void Widget::deleteLater() { UiRuntime::instance().deleteLater(this); }

void Widget::setGeometry(const Rect& r) {
  const Rect clamped{r.x, r.y, std::max(r.w, 0), std::max(r.h, 0)};
  if(clamped == geom)
    return;
  // A pure move skips layout and resizeEvent, since children are placed relative to this widget.
  const bool resized = clamped.w != geom.w || clamped.h != geom.h;
  update();
  geom = clamped;
  if(resized) {
    applyLayout();
    // True only when this widget is the Window itself, which makes the cast valid.
    if(host == this)
      static_cast<Window*>(this)->layoutOverlays();
    // Sent after the layout, so the handler finds the children already placed.
    SizeEvent e(geom.w, geom.h);
    resizeEvent(e);
  }
  update();
}

void Widget::setPosition(int x, int y) { setGeometry(Rect{x, y, geom.w, geom.h}); }

void Widget::resize(int w, int h) { setGeometry(Rect{geom.x, geom.y, w, h}); }

Point Widget::mapToRoot(const Point& p) const {
  Point r = p;
  // The top widget's own position is left out: (1,1) in a child at (5,5) of a panel at (10,20)
  // directly under the top gives (16,26).
  for(const Widget* w = this; w->parent != nullptr; w = w->parent)
    r = r + w->pos();
  return r;
}

// Mapping is a pure shift, so taking away the mapped origin inverts it: (16,26) minus (15,25)
// gives (1,1).
Point Widget::mapFromRoot(const Point& p) const { return p - mapToRoot(Point{}); }

void Widget::setVisible(bool v) {
  if(visible == v)
    return;
  if(!v)
    onHiddenInTree();
  visible = v;
  notifyOwnerLayout();
  update();
  if(parent != nullptr)
    parent->update();
}

void Widget::onHiddenInTree() {
  if(Window* win = window())
    win->input->hidden(*this);
}

bool Widget::isVisibleInTree() const {
  for(const Widget* w = this; w != nullptr; w = w->parent)
    if(!w->visible)
      return false;
  return true;
}

void Widget::setEnabled(bool e) {
  if(enabled == e)
    return;
  if(!e)
    onHiddenInTree();
  enabled        = e;
  // Children keep their own flags; isEnabledInTree finds a disabled ancestor by walking up.
  state.disabled = !e;
  update();
}

bool Widget::isEnabledInTree() const {
  for(const Widget* w = this; w != nullptr; w = w->parent)
    if(!w->enabled)
      return false;
  return true;
}

void Widget::setSizeHint(const Size& s) {
  if(hint == s)
    return;
  hint = s;
  notifyOwnerLayout();
}

void Widget::setSizeHint(const Size& s, const Margin& m) { setSizeHint(Size{s.w + m.xMargin(), s.h + m.yMargin()}); }

void Widget::setMinimumSize(const Size& s) {
  if(policy.minSize == s)
    return;
  policy.minSize = s;
  notifyOwnerLayout();
}

void Widget::setMaximumSize(const Size& s) {
  if(policy.maxSize == s)
    return;
  policy.maxSize = s;
  notifyOwnerLayout();
}

void Widget::setSizePolicy(const SizePolicy& p) {
  // Replaces the minimum and maximum sizes too, as they are stored in the policy, and runs the
  // owner's layout even when nothing differs.
  policy = p;
  notifyOwnerLayout();
}

void Widget::setSizePolicy(SizePolicyType h, SizePolicyType v) {
  if(policy.typeH == h && policy.typeV == v)
    return;
  policy.typeH = h;
  policy.typeV = v;
  notifyOwnerLayout();
}

void Widget::setMargins(const Margin& m) {
  if(margin == m)
    return;
  margin = m;
  applyLayout();
}

void Widget::setSpacing(int s) {
  if(space == s)
    return;
  space = s;
  applyLayout();
}

void Widget::setLayout(Orientation o) { setLayout(new LinearLayout(o)); }

void Widget::setLayout(Layout* l) {
  // A plain Layout stands in for none, so lay is never null and its users need no test.
  if(l == nullptr)
    l = new Layout();
  if(l->ownerWidget != nullptr && l->ownerWidget != this)
    throw std::logic_error("layout already has an owner");
  lay.reset(l);
  lay->ownerWidget = this;
  applyLayout();
}

void Widget::applyLayout() { lay->applyLayout(); }

void Widget::notifyOwnerLayout() {
  if(parent != nullptr)
    parent->applyLayout();
}

void Widget::update() {
  if(Window* win = window())
    win->requestRepaint();
}

// Giving up the focus works only for the widget that holds it; a focus held elsewhere stays.
void Widget::setFocus(bool f) {
  Window* win = window();
  if(win == nullptr)
    return;
  if(f)
    win->input->setFocus(this);
  else if(win->input->focus() == this)
    win->input->setFocus(nullptr);
}

void Widget::setButtonType(WidgetState::ButtonType t) {
  if(state.button == t)
    return;
  state.button = t;
  update();
}

void Widget::setChecked(WidgetState::CheckState c) {
  if(state.checked == c)
    return;
  state.checked = c;
  update();
}

Window* Widget::window() const {
  const Widget* w = this;
  while(w->parent != nullptr)
    w = w->parent;
  return w->host;
}

void Widget::paintEvent(PaintEvent&) {}
void Widget::resizeEvent(SizeEvent& e) { e.ignore(); }
void Widget::mouseDownEvent(MouseEvent& e) { e.ignore(); }
void Widget::mouseUpEvent(MouseEvent& e) { e.ignore(); }
void Widget::mouseMoveEvent(MouseEvent& e) { e.ignore(); }
void Widget::mouseDragEvent(MouseEvent& e) { e.ignore(); }
void Widget::mouseWheelEvent(MouseEvent& e) { e.ignore(); }
void Widget::mouseEnterEvent(MouseEvent&) {}
void Widget::mouseLeaveEvent(MouseEvent&) {}
void Widget::keyDownEvent(KeyEvent& e) { e.ignore(); }
// An override of keyDownEvent gets repeats as well, unless keyRepeatEvent is overridden too.
void Widget::keyRepeatEvent(KeyEvent& e) { keyDownEvent(e); }
void Widget::keyUpEvent(KeyEvent& e) { e.ignore(); }
void Widget::focusEvent(FocusEvent&) {}
void Widget::closeEvent(CloseEvent& e) { e.ignore(); }

}
