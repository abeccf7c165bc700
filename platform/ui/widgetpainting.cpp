// Painting of widget trees: the traversal of Widget and Window.

#include "platform/core/application.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/utf8.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/widget.h"
#include "platform/ui/widgettreefile.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
  if(!toolTipText.empty())
    paintToolTip(root);
  // The tree as this frame shows it.
  if(treeFile != nullptr)
    treeFile->update(*this);
}

namespace {

// The tooltip's lines within `width`: wrapped at blanks and line feeds, and a word wider than a
// line (a long path) broken between code points, so that the whole text shows; at most maxLines.
std::vector<std::string> toolTipLines(const Font& f, std::string_view text, int width, size_t maxLines) {
  std::vector<std::string> lines;
  for(const std::string_view line : f.wrap(width, text)) {
    size_t start = 0, pos = 0;
    while(pos < line.size()) {
      size_t next = pos;
      decodeUtf8(line, next);
      if(pos > start && f.textSize(line.substr(start, next - start)).w > width) {
        lines.emplace_back(line.substr(start, pos - start));
        start = pos;
      }
      pos = next;
    }
    lines.emplace_back(line.substr(start));
  }
  if(lines.size() > maxLines) {
    lines.resize(maxLines);
    if(!lines.empty())
      lines.back() = Painter::elided(f, lines.back() + " \u2026", width);
  }
  return lines;
}

}

void Window::paintToolTip(PaintEvent& root) {
  // Below and right of the pointer, moved back inside the window where it would leave it; a text
  // wider than the window goes on several lines.
  Painter      p(root);
  const Style& st    = style();
  const int    pad   = st.metrics().margin;
  const Font&  f     = p.font();
  const int    lh    = std::max(f.lineHeight(), 1);
  const int    room  = std::max(w() - 2 * pad, 1);
  const auto   lines = toolTipLines(f, toolTipText, room, size_t(std::max((h() - 2 * pad) / lh, 1)));
  int          tw    = 0;
  for(const std::string& line : lines)
    tw = std::max(tw, std::min(f.textSize(line).w, room));
  const int bw = tw + 2 * pad;
  const int bh = int(lines.size()) * lh + 2 * pad;
  const int x  = std::clamp(toolTipAt.x + 12, 0, std::max(w() - bw, 0));
  int       y  = toolTipAt.y + 20;
  if(y + bh > h())
    y = toolTipAt.y - bh - 4;
  // The window may have shrunk since the pointer came to rest.
  y = std::clamp(y, 0, std::max(h() - bh, 0));
  p.setBrush(Brush(st.colors().panel));
  p.drawRect(x, y, bw, bh);
  p.setPen(Pen(st.colors().border, BlendMode::Alpha, 1.f));
  p.drawLine(x, y, x + bw, y);
  p.drawLine(x, y + bh - 1, x + bw, y + bh - 1);
  p.drawLine(x, y, x, y + bh);
  p.drawLine(x + bw - 1, y, x + bw - 1, y + bh);
  p.setBrush(Brush(st.colors().text));
  for(size_t i = 0; i < lines.size(); ++i)
    p.drawTextLine(Rect{x + pad, y + pad + int(i) * lh, tw, lh}, lines[i]);
}

}
