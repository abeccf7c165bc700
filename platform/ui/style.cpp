/*
 * Draws the plain look of the widgets from flat fills and one-pixel lines, with colours from one
 * palette and sizes from one set of metrics. The type of the widget pointer only selects the
 * overload; what is drawn depends on the element, the state, the rectangle and Extra. Helpers that
 * change the painter's brush, pen or font put it back, so calls can follow each other in one
 * paint. Label text passes through the text model overload. The application object supplies the
 * active style and font, with static defaults when it has none.
 */
#include "platform/ui/style.h"

#include "platform/core/application.h"
#include "platform/ui/abstracttextinput.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/textmodel.h"

#include <algorithm>
#include <vector>

namespace Tempest {

namespace {

// Moves the three colour channels by d, held within 0 to 1, and leaves alpha alone.
Color shifted(Color c, float d) {
  c.r = std::clamp(c.r + d, 0.f, 1.f);
  c.g = std::clamp(c.g + d, 0.f, 1.f);
  c.b = std::clamp(c.b + d, 0.f, 1.f);
  return c;
}

// Yields at least one line: an empty text gives one empty line, and a text ending in a break gives
// an empty last line, where the caret can stand. The views point into the text and must not
// outlive it.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t                        start = 0;
  while(true) {
    const size_t nl = text.find('\n', start);
    if(nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}

// The icon is held by address, not copied, so the button's icon must outlive this object; null
// means there is none.
Style::Extra::Extra(const Button& b)
  : text(b.text()), icon(b.icon().isEmpty() ? nullptr : &b.icon()), font(b.font()), fontColor(b.textColor()),
    align(Painter::AlignCenter) {}

Style::Extra::Extra(const Label& l) : text(l.text()), font(l.font()), fontColor(l.textColor()) {}

Style::Extra::Extra(const AbstractTextInput& t) : text(t.text()), font(t.font()), fontColor(t.textColor()) {}

Style::~Style() = default;

void Style::fill(Painter& p, const Rect& r, const Color& c, BlendMode blend) {
  if(r.isEmpty())
    return;
  const Brush keep = p.brush();
  p.setBrush(Brush(c, blend));
  p.drawRect(r.x, r.y, r.w, r.h);
  p.setBrush(keep);
}

// A line leaves out its last pixel, so it ends at right() or bottom(), while the far edges lie one
// pixel further in to stay inside the rectangle: x 10 and width 5 cover columns 10 to 14.
void Style::outline(Painter& p, const Rect& r, const Color& c) {
  if(r.isEmpty())
    return;
  const Pen keep = p.pen();
  p.setPen(Pen(c, BlendMode::Alpha, 1.f));
  p.drawLine(r.x, r.y, r.right(), r.y);
  p.drawLine(r.x, r.bottom() - 1, r.right(), r.bottom() - 1);
  p.drawLine(r.x, r.y, r.x, r.bottom());
  p.drawLine(r.right() - 1, r.y, r.right() - 1, r.bottom());
  p.setPen(keep);
}

// Works line by line in the order selection, text, caret, so that the text stays readable over the
// selection. Cursor and selection count positions in the whole text, so lineStart and lineEnd
// translate them to the current line.
void Style::draw(Painter& p, const TextModel& text, Element, const WidgetState& st, const Rect& r,
                 const Extra& extra) const {
  const Font  font  = extra.font.isEmpty() ? p.font() : extra.font;
  const Font  keepF = p.font();
  const Brush keepB = p.brush();
  p.setFont(font);

  const auto  lines     = splitLines(text.text());
  const int   lineH     = std::max(font.lineHeight(), 1);
  // A single line is centred vertically, several start at the top: a 20-pixel line in a height of
  // 30 begins 5 pixels down.
  const int   top       = lines.size() == 1 ? r.y + (r.h - lineH) / 2 : r.y;
  const Color color     = st.disabled ? colors().disabledText : extra.fontColor;
  const bool  active    = st.focus && !st.disabled;
  size_t      lineStart = 0;
  for(size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line    = lines[i];
    const size_t           lineEnd = lineStart + line.size();
    const int              y       = top + int(i) * lineH;
    const int              width   = font.textSize(line).w;
    int                    x       = r.x;
    if(extra.align == Painter::AlignCenter)
      x = r.x + (r.w - width) / 2;
    else if(extra.align == Painter::AlignRight)
      x = r.right() - width;
    // The position must not lie before lineStart: the unsigned difference would wrap and measure
    // the whole line.
    const auto offset = [&](size_t pos) { return font.textSize(line.substr(0, pos - lineStart)).w; };

    if(active && text.hasSelection()) {
      const size_t b       = std::max(text.selectionBegin(), lineStart);
      const size_t e       = std::min(text.selectionEnd(), lineEnd);
      // True when the selection runs over this line's break, shown as 4 extra pixels, even on an
      // empty line. In "ab\ncd" with 1 to 4 selected, the first line marks "b" and the break, the
      // second only "c".
      const bool   pastEnd = text.selectionEnd() > lineEnd && text.selectionBegin() <= lineEnd;
      if(b < e || pastEnd) {
        const int   x0 = x + offset(b);
        const int   x1 = x + offset(e) + (pastEnd ? 4 : 0);
        const Color a  = colors().accent;
        fill(p, Rect{x0, y, std::max(x1 - x0, 1), lineH}, Color(a.r, a.g, a.b, 0.6f));
      }
    }
    p.setBrush(Brush(color));
    p.drawText(x, y + font.ascent(), line);
    // Both ends count, so the caret can stand behind the last character. The break lies between
    // two lines, so no position belongs to both.
    if(active && text.cursor() >= lineStart && text.cursor() <= lineEnd) {
      const Pen keepP = p.pen();
      p.setPen(Pen(color, BlendMode::Alpha, 1.f));
      const int cx = x + offset(text.cursor());
      p.drawLine(cx, y, cx, y + lineH);
      p.setPen(keepP);
    }
    // Steps over the break, which is in neither line.
    lineStart = lineEnd + 1;
  }
  p.setBrush(keepB);
  p.setFont(keepF);
}

void Style::draw(Painter& p, ScrollBar*, Element e, const WidgetState& st, const Rect& r, const Extra&) const {
  if(e == E_ScrollHandle) {
    Color c = colors().button;
    // Pressed outranks hovered, so the handle keeps its drag colour while the pointer is over it.
    if(st.pressed)
      c = shifted(c, 0.15f);
    else if(st.hovered)
      c = shifted(c, 0.08f);
    fill(p, Rect{r.x + 2, r.y + 2, r.w - 4, r.h - 4}, c);
  } else {
    fill(p, r, colors().input);
  }
}

void Style::drawTextInput(Painter& p, AbstractTextInput*, Element, const WidgetState& st, const Rect& r,
                          const Extra&) const {
  fill(p, r, colors().input);
  outline(p, r, st.focus ? colors().accent : colors().border);
}

void Style::drawShadowPanel(Painter&    p, Widget*, Element, const WidgetState&, const Rect&, const Extra&,
                            const Rect& dialog, const Rect& shaded) const {
  fill(p, shaded, colors().shade);
  // The border lies one pixel outside the dialog's rectangle, and is drawn after the shade so that
  // it is not dimmed.
  outline(p, Rect{dialog.x - 1, dialog.y - 1, dialog.w + 2, dialog.h + 2}, colors().border);
}

void Style::drawDropDownArrow(Painter& p, Widget*, Element, const WidgetState& st, const Rect& r, const Extra&) const {
  // A downward triangle, 9 pixels wide, 8 from the right edge.
  const Pen keep = p.pen();
  p.setPen(Pen(st.disabled ? colors().disabledText : colors().text, BlendMode::Alpha, 1.f));
  const int x = r.right() - 8 - 9, y = r.y + (r.h - 5) / 2;
  // Each row loses a pixel on both sides, giving widths of 9, 7, 5, 3 and 1.
  for(int i = 0; i < 5; ++i)
    p.drawLine(x + i, y + i, x + 9 - i, y + i);
  p.setPen(keep);
}

void Style::draw(Painter& p, Label*, Element, const WidgetState& st, const Rect& r, const Extra& extra) const {
  // Focus is passed as false, which keeps the selection and caret from being drawn in a label.
  draw(p, TextModel(extra.text), E_Text, WidgetState{st.button, st.checked, st.hovered, st.pressed, false, st.disabled},
       r, extra);
}

void Style::drawCheckIndicator(Painter& p, CheckBox*, Element, const WidgetState& st, const Rect& r,
                               const Extra&) const {
  // The largest square that fits, at the left edge and centred vertically. With a side of 16 the
  // full mark is 10 by 10 pixels, and the partial one a bar 10 wide and 3 high.
  const int  s = std::min(r.w, r.h);
  const Rect box{r.x, r.y + (r.h - s) / 2, s, s};
  fill(p, box, colors().input);
  outline(p, box, st.hovered ? colors().text : colors().border);
  if(st.checked == WidgetState::Checked)
    fill(p, Rect{box.x + 3, box.y + 3, s - 6, s - 6}, colors().accent);
  else if(st.checked == WidgetState::PartiallyChecked)
    fill(p, Rect{box.x + 3, box.y + s / 2 - 1, s - 6, 3}, colors().accent);
}

// Draws only the background and frame. Flat buttons and item highlights stay invisible until
// hovered or pressed, tool buttons also show while checked.
void Style::draw(Painter& p, Button*, Element e, const WidgetState& st, const Rect& r, const Extra&) const {
  Color      c      = colors().button;
  bool       framed = true;
  const bool lit    = st.hovered || st.pressed;
  if(e == E_ItemHover || st.button == WidgetState::T_FlatButton) {
    if(!lit)
      return;
    c      = e == E_ItemHover ? colors().accent : colors().button;
    framed = false;
  } else if(st.button == WidgetState::T_ToolButton) {
    if(!lit && st.checked == WidgetState::Unchecked)
      return;
  } else if(st.button == WidgetState::T_CheckableButton && st.checked != WidgetState::Unchecked) {
    c = colors().accent;
  }
  // Tested first, so a disabled button does not change its shade under the pointer.
  if(st.disabled)
    c = shifted(c, -0.08f);
  else if(st.pressed)
    c = shifted(c, -0.08f);
  else if(st.hovered)
    c = shifted(c, 0.08f);
  fill(p, r, c);
  if(framed)
    outline(p, r, st.focus ? colors().accent : colors().border);
}

void Style::drawFlatPanel(Painter& p, Widget*, Element, const WidgetState&, const Rect& r, const Extra&) const {
  fill(p, r, colors().panel);
}

void Style::drawGroupPanel(Painter& p, Widget*, Element e, const WidgetState&, const Rect& r, const Extra&) const {
  // Without blending the fill replaces what lies beneath instead of mixing with it.
  fill(p, r, e == E_Group ? colors().group : colors().panel, BlendMode::NoBlend);
  if(e == E_Group)
    outline(p, r, colors().border);
}

// Widget types with no closer overload end here and draw nothing.
void Style::draw(Painter&, Widget*, Element, const WidgetState&, const Rect&, const Extra&) const {}

Size Style::sizeHint(const Label& l) const {
  const Font& f = l.font();
  return Size{f.textSize(l.text()).w, std::max(f.lineHeight(), 0)};
}

Size Style::sizeHint(const Button& b) const {
  const int textW = b.font().textSize(b.text()).w;
  const int iconW = b.icon().isEmpty() ? 0 : metrics().buttonSize - 8;
  const int gap   = textW > 0 && iconW > 0 ? metrics().margin : 0;
  // Two margins on each side, and a gap only between text and icon: text 50, margin 4 and button
  // size 28 give 50 + 20 + 4 + 16 = 90.
  return Size{textW + iconW + gap + 4 * metrics().margin, metrics().buttonSize};
}

const Style::UiMetrics& Style::metrics() const { return uiMetrics; }

const Style::Palette& Style::colors() const { return palette; }

// The application's style and font live with the application object.

void Application::setStyle(Style* s) {
  Application* app = instance();
  // The style is owned from here on: with no application to hold it, it is deleted at once, so the
  // caller must not use the pointer afterwards.
  if(app == nullptr) {
    delete s;
    return;
  }
  app->uiStyle.reset(s);
}

// The reference should not be kept across setStyle, which replaces the object behind it.
const Style& Application::style() {
  static const Style plain;
  const Application* app = instance();
  return app != nullptr && app->uiStyle != nullptr ? *app->uiStyle : plain;
}

void Application::setFont(const Font& f) {
  // Without an application object the font is dropped, and font() goes on returning the empty
  // default.
  if(Application* app = instance())
    app->uiFont = std::make_shared<Font>(f);
}

const Font& Application::font() {
  static const Font  none;
  const Application* app = instance();
  return app != nullptr && app->uiFont != nullptr ? *app->uiFont : none;
}

const Style& Widget::style() const { return Application::style(); }

}
