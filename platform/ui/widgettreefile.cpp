/*
 * Flattens a window's visible widgets into tab-separated lines by a depth-first walk, first from
 * the window itself, then from each visible overlay. Each call passes its own visible part down as
 * the clip, so a child is cut by its ancestors without looking back at them. The finished text
 * goes to the file member as one string.
 */
#include "platform/ui/widgettreefile.h"

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"

namespace Tempest {

namespace {

std::string oneField(std::string s) {
  for(char& c : s)
    if(c == '\t' || c == '\n' || c == '\r')
      c = ' ';
  return s;
}

// The fallback is static because the result is a reference that must outlive the call.
const std::string& textOf(const Widget& w) {
  static const std::string none;
  if(const auto* b = dynamic_cast<const Button*>(&w))
    return b->text();
  if(const auto* l = dynamic_cast<const Label*>(&w))
    return l->text();
  return none;
}

void appendRect(std::string& out, const Rect& r) {
  out += std::to_string(r.x) + ' ' + std::to_string(r.y) + ' ' + std::to_string(r.w) + ' ' + std::to_string(r.h);
}

// w at `origin` in window pixels, inside the part `clip` that its ancestors leave visible; the
// same walk as painting, which skips hidden widgets and their children.
void describeTree(const Widget& w, const Point& origin, const Rect& clip, std::string& out) {
  const Rect whole{origin.x, origin.y, w.w(), w.h()};
  const Rect shown = whole.intersected(clip);
  // Children are clipped to the same empty part, so the whole subtree can be skipped.
  if(shown.w <= 0 || shown.h <= 0)
    return;
  const std::string& text = textOf(w);
  // A widget with neither name nor text gets no line, but its children are still visited.
  if(!w.objectName().empty() || !text.empty()) {
    out += oneField(w.objectName());
    out += '\t';
    appendRect(out, whole);
    out += '\t';
    appendRect(out, shown);
    out += '\t';
    out += oneField(text);
    out += '\n';
  }
  for(size_t i = 0; i < w.widgetsCount(); ++i) {
    const Widget& c = w.widget(i);
    if(c.isVisible())
      describeTree(c, Point{origin.x + c.x(), origin.y + c.y()}, shown, out);
  }
}

}

WidgetTreeFile::WidgetTreeFile(std::filesystem::path path) : file(std::move(path)) {}

std::string WidgetTreeFile::describe(const Window& window) {
  std::string out;
  const Rect  whole{0, 0, window.w(), window.h()};
  if(window.isVisible())
    describeTree(window, Point{0, 0}, whole, out);
  for(size_t i = 0; i < window.overlaysCount(); ++i) {
    const UiOverlay& o = window.overlay(i);
    if(o.isVisible())
      describeTree(o, o.pos(), whole, out);
  }
  return out;
}

void WidgetTreeFile::update(const Window& window) { file.write(describe(window)); }

}
