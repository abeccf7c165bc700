// Painting of widget trees: the traversal of Widget and Window.

#include "platform/core/application.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/widget.h"
#include "platform/ui/window.h"

namespace Tempest {

namespace {

PaintEvent childEvent(const PaintEvent& parent, const Widget& child) {
  const Point origin{parent.origin().x + child.x(), parent.origin().y + child.y()};
  const Rect  area{origin.x, origin.y, child.w(), child.h()};
  return PaintEvent(parent.image(), parent.atlas(), origin, area.intersected(parent.clip()), child.size(),
                    parent.font());
}

}

void Widget::dispatchPaintEvent(PaintEvent& e) {
  paintEvent(e);
  paintNested(e);
}

void Widget::paintNested(PaintEvent& e) {
  // By index: a paint handler must not change the tree, but a copy would hide such a fault
  // behind a dangling pointer.
  for(size_t i = 0; i < childList.size(); ++i) {
    Widget& c = *childList[i];
    if(!c.isVisible())
      continue;
    PaintEvent ce = childEvent(e, c);
    c.dispatchPaintEvent(ce);
  }
}

void Window::dispatchPaintEvent(VectorImage& image, TextureAtlas& atlas) {
  takeRepaintRequest();
  image.clear();
  image.setSize(w(), h());
  const Rect whole{0, 0, w(), h()};
  // Widgets without a font of their own draw in the window's, or else the application's.
  PaintEvent root(image, atlas, Point{0, 0}, whole, size(), paintFont.isEmpty() ? Application::font() : paintFont);
  if(isVisible())
    dispatchPaintEvent(root);
  for(const auto& o : overlays) {
    if(!o->isVisible())
      continue;
    PaintEvent oe = childEvent(root, *o);
    o->dispatchPaintEvent(oe);
  }
}

}
