#pragma once

// What a user sees as broken layout, read from a recorded frame rather than from its pixels: a
// text whose line box leaves the box it may draw in (its widget's rectangle and the painter's
// scissor: the text is cut), and a text over an icon. Texts clipped away whole (rows scrolled out
// of view) are not seen and not checked.

#include "platform/ui/geometry.h"
#include "platform/ui/listview.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/widget.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace ZorvaTest {

// The line box of a recorded text run: from the top of its line (one ascent above the baseline
// the pen starts on) to its line height below, as wide as its advances.
inline Tempest::Rect textBox(const Tempest::VectorImage::Command& c) {
  const int x = int(c.points[0].x), baseline = int(c.points[0].y);
  return Tempest::Rect{x, baseline - c.font.ascent(), c.font.textSize(c.text).w, c.font.lineHeight()};
}

// An icon: a sprite drawn whole, as the icons are. Nine-patch pieces take parts of their sprite.
inline bool isIcon(const Tempest::VectorImage::Command& c) {
  if(c.kind != Tempest::VectorImage::CommandKind::Rect || c.brush.kind() != Tempest::Brush::Kind::Sprite)
    return false;
  return c.source0 == Tempest::PointF{0.f, 0.f} && c.source1 == Tempest::PointF{float(c.brush.w()), float(c.brush.h())};
}

inline bool contains(const Tempest::Rect& outer, const Tempest::Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

inline bool overlaps(const Tempest::Rect& a, const Tempest::Rect& b) {
  return std::max(a.x, b.x) < std::min(a.x + a.w, b.x + b.w) && std::max(a.y, b.y) < std::min(a.y + a.h, b.y + b.h);
}

inline std::string describe(const Tempest::Rect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + " x " +
         std::to_string(r.h) + ")";
}

inline Tempest::Rect shownRect(const Tempest::VectorImage::Command& c) {
  const Tempest::Rect r{int(c.points[0].x), int(c.points[0].y), int(c.points[2].x - c.points[0].x),
                        int(c.points[2].y - c.points[0].y)};
  return r.intersected(c.clip);
}

// An opaque fill drawn between two commands that hides all of `box`: what lies under it (an icon
// below a tooltip, a text below a popup that holds an icon) is not seen there.
inline bool coveredBetween(const Tempest::VectorImage& image, size_t after, size_t before, const Tempest::Rect& box) {
  for(size_t i = after + 1; i < before; ++i) {
    const auto& c = image.commands()[i];
    if(c.kind == Tempest::VectorImage::CommandKind::Rect && c.brush.kind() == Tempest::Brush::Kind::Color &&
       c.brush.color().a >= 1.f && contains(shownRect(c), box))
      return true;
  }
  return false;
}

// Whether a text shortened with "…" to fit its box counts as a fault: where every text is
// short enough to be shown whole (captions, titles), a shortened one is a cut the user cannot
// read; where names of any length appear, shortening them is the intended look.
enum class CutTexts { Allowed, AreFaults };

// Whether the box leaves its clip only across the top or the bottom edge of one of the scrolled
// views: a row the view shows in part, which scrolling shows whole.
inline bool scrolledPartly(const Tempest::Rect& box, const Tempest::Rect& clip,
                           const std::vector<Tempest::Rect>& views) {
  if(box.x < clip.x || box.x + box.w > clip.x + clip.w)
    return false;
  for(const Tempest::Rect& v : views)
    if((box.y < clip.y && clip.y == v.y) || (box.y + box.h > clip.y + clip.h && clip.y + clip.h == v.y + v.h))
      return true;
  return false;
}

// One line per fault; empty when every text fits its box and stays off the icons. `scrolled`
// are the rectangles of scrolling views, in target pixels (see scrolledPartly).
inline std::vector<std::string> layoutFaults(const Tempest::VectorImage& image, CutTexts cut = CutTexts::Allowed,
                                             const std::vector<Tempest::Rect>& scrolled = {}) {
  using Kind             = Tempest::VectorImage::CommandKind;
  const auto&         cs = image.commands();
  std::vector<size_t> icons;
  for(size_t i = 0; i < cs.size(); ++i)
    // What the clip hides of an icon is not seen.
    if(isIcon(cs[i]) && !shownRect(cs[i]).isEmpty())
      icons.push_back(i);
  std::vector<std::string> faults;
  for(size_t t = 0; t < cs.size(); ++t) {
    const auto& c = cs[t];
    // A row scrolled wholly out of its list is not seen at all.
    if(c.kind != Kind::Text || c.text.empty() || c.font.isEmpty() || c.clip.isEmpty())
      continue;
    const Tempest::Rect box = textBox(c);
    if(!contains(c.clip, box) && !scrolledPartly(box, c.clip, scrolled))
      faults.push_back("\"" + c.text + "\" at " + describe(box) + " leaves its box " + describe(c.clip));
    if(cut == CutTexts::AreFaults && c.text.find("\u2026") != std::string::npos)
      faults.push_back("\"" + c.text + "\" at " + describe(box) + " is cut short");
    const Tempest::Rect seen = box.intersected(c.clip);
    for(size_t i : icons) {
      if(!overlaps(seen, shownRect(cs[i])))
        continue;
      // Where the two meet, whichever was drawn first may be hidden before the other comes.
      const Tempest::Rect meet = seen.intersected(shownRect(cs[i]));
      if(!coveredBetween(image, std::min(i, t), std::max(i, t), meet))
        faults.push_back("\"" + c.text + "\" at " + describe(box) + " lies over the icon at " +
                         describe(shownRect(cs[i])));
    }
  }
  return faults;
}

// A widget as a fault names it: its object name, else its class.
inline std::string widgetName(const Tempest::Widget& w) {
  if(!w.objectName().empty())
    return w.objectName();
  int                                    status = 0;
  std::unique_ptr<char, decltype(&free)> name(abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status), free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(w).name());
}

// What a user sees as squeezed widgets, read from the tree under `w`: a shown child that leaves
// its parent's rectangle (the parent cuts it off) and two shown siblings that overlap. The rows
// of a list leave it along the direction it scrolls, which is scrolling, not a fault. Widgets
// with no area show nothing and are passed over.
inline void widgetFaults(const Tempest::Widget& w, std::vector<std::string>& faults) {
  const auto* list  = dynamic_cast<const Tempest::ListView*>(&w);
  auto        shown = [](const Tempest::Widget& c) { return c.isVisible() && c.w() > 0 && c.h() > 0; };
  for(size_t i = 0; i < w.widgetsCount(); ++i) {
    const Tempest::Widget& c = w.widget(i);
    if(!shown(c))
      continue;
    const Tempest::Rect r      = c.rect();
    const bool          across = r.x >= 0 && r.x + r.w <= w.w();
    const bool          along  = r.y >= 0 && r.y + r.h <= w.h();
    // A list's rows scroll along its orientation and must fit across it.
    bool inside = across && along;
    if(list != nullptr && &c == &list->centralWidget())
      inside = list->orientation() == Tempest::Vertical ? across : along;
    if(!inside)
      faults.push_back(widgetName(c) + " " + describe(r) + " leaves " + widgetName(w) + " (" + std::to_string(w.w()) +
                       " x " + std::to_string(w.h()) + ")");
    for(size_t j = i + 1; j < w.widgetsCount(); ++j)
      if(const Tempest::Widget& d = w.widget(j); shown(d) && overlaps(r, d.rect()))
        faults.push_back(widgetName(c) + " " + describe(r) + " overlaps " + widgetName(d) + " " + describe(d.rect()));
    widgetFaults(c, faults);
  }
}

}
