/*
 * Draws scroll handles, text fields, panels, arrows, check marks and buttons with the colours and
 * sprites of Resources. The constructor copies theme colours into the palette that colors() hands
 * out. The drawing functions lean on scope objects that restore the painter's brush, pen and
 * origin, so one drawing does not leak state into the next. Stretched sprites go through
 * drawNinePatch, which takes its sprite from the painter's current brush, so the brush must be set
 * before the call.
 */
#include "ui/widgets/uistyle.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"

#include <algorithm>

using namespace Tempest;

namespace {

// Resources builds before the style is installed and is destroyed after the last frame.
const Resources& res() { return *Resources::instance(); }

const Color& theme(Resources::PaletteEntry e) { return Resources::palette[e]; }

// Puts the painter's brush and pen back when a drawing ends, whichever way it ends.
class KeepBrushAndPen {
  public:
    // Holds copies, since the painter's own brush and pen are replaced during the drawing.
    explicit KeepBrushAndPen(Painter& p) : p(p), brush(p.brush()), pen(p.pen()) {}
    ~KeepBrushAndPen() {
      p.setBrush(brush);
      p.setPen(pen);
    }

  private:
    Painter&    p;
    const Brush brush;
    const Pen   pen;
};

// Draws at the rectangle's origin while alive.
class Translated {
  public:
    // Keeps the offset so that the destructor can take back exactly what was added. Where both
    // scope objects are used, this one is declared last and so is undone first.
    Translated(Painter& p, const Rect& r) : p(p), dx(float(r.x)), dy(float(r.y)) { p.translate(dx, dy); }
    ~Translated() { p.translate(-dx, -dy); }

  private:
    Painter&    p;
    const float dx, dy;
};

// Leaves its brush set on the painter, so callers hold a KeepBrushAndPen. An empty sprite draws
// nothing.
void drawIcon(Painter& p, const Sprite& s, int x, int y) {
  if(s.isEmpty())
    return;
  p.setBrush(Brush(s));
  p.drawRect(x, y, int(s.w()), int(s.h()));
}

}

UiStyle::UiStyle() {
  uiMetrics.margin = 8;
  // The plain look's drawings (menu rows, selections, focus frames) take the theme's colours
  // too, so that one accent runs through the whole interface.
  uiPalette = Style::colors();
  // Without Resources the base style's colours stay in place.
  if(const Resources* r = Resources::instance()) {
    uiPalette.window = r->palette[Resources::Panel];
    uiPalette.panel  = r->palette[Resources::Panel];
    uiPalette.group  = r->palette[Resources::Group];
    uiPalette.input  = r->palette[Resources::Dark];
    uiPalette.border = r->palette[Resources::Border];
    uiPalette.accent = r->palette[Resources::Accent];
  }
}

const Style::Palette& UiStyle::colors() const { return uiPalette; }

UiStyle::~UiStyle() = default;

// Draws the brush's sprite in nine pieces: corners keep their size, edges stretch along one
// direction and the middle along both. An empty target or sprite draws nothing.
void UiStyle::drawNinePatch(Painter& p, const Rect& r) {
  const int sw = int(p.brush().w()), sh = int(p.brush().h());
  const int w = r.w, h = r.h;
  if(w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
    return;
  // The corner is at most half of the target and half of the sprite, so corners never overlap. A
  // 16 by 16 sprite on a target of 100 by 10 gets corners of 5.
  const int c = std::min(std::min(h / 2, sh / 2), std::min(w / 2, sw / 2));

  const Translated at(p, r);
  // Columns and rows of the target and of the sprite: corner, middle, corner.
  const int   dx[3] = {0, c, w - c}, dw[3] = {c, w - 2 * c, c};
  const int   dy[3] = {0, c, h - c}, dh[3] = {c, h - 2 * c, c};
  // With those numbers the sprite is cut at 0, 5, 11 and 16, and its 6 middle columns stretch over
  // 90 pixels.
  const float sx[4] = {0.f, float(c), float(sw - c), float(sw)};
  const float sy[4] = {0.f, float(c), float(sh - c), float(sh)};
  for(int row = 0; row < 3; ++row)
    for(int col = 0; col < 3; ++col) {
      // In the same example the middle row has height 0 and is left out.
      if(dw[col] <= 0 || dh[row] <= 0)
        continue;
      p.drawRect(dx[col], dy[row], dw[col], dh[row], sx[col], sy[row], sx[col + 1], sy[row + 1]);
    }
}

void UiStyle::draw(Painter& p, ScrollBar* w, Element e, const WidgetState& st, const Rect& r,
                   const Extra& extra) const {
  // Only the handle looks different here; the bar's other elements keep the base drawing.
  if(e != E_ScrollHandle) {
    Style::draw(p, w, e, st, r, extra);
    return;
  }
  const KeepBrushAndPen keep(p);
  const Color           tint = st.pressed ? Color(2.f, 2.f, 2.f, 1.f) : Color(1.f);
  p.setBrush(Brush(res().scroll, tint, BlendMode::Alpha));
  drawNinePatch(p, r);
}

void UiStyle::drawTextInput(Painter& p, AbstractTextInput*, Element, const WidgetState&, const Rect& r,
                            const Extra&) const {
  const KeepBrushAndPen keep(p);
  p.setBrush(Brush(res().text_edit, theme(Resources::Dark), BlendMode::Alpha));
  drawNinePatch(p, r);
}

void UiStyle::drawShadowPanel(Painter&    p, Widget*, Element, const WidgetState&, const Rect&, const Extra&,
                              const Rect& dialog, const Rect& shaded) const {
  const KeepBrushAndPen keep(p);
  // An empty shaded rectangle means no dimming, only the frame.
  if(!shaded.isEmpty()) {
    p.setBrush(Brush(Resources::themeColor(Resources::Dark, 0.55f), BlendMode::Alpha));
    p.drawRect(shaded.x, shaded.y, shaded.w, shaded.h);
  }
  const int x = dialog.x, y = dialog.y, w = dialog.w, h = dialog.h;
  p.setPen(Pen(theme(Resources::Border), BlendMode::Alpha, 1.f));
  // The frame lies one pixel outside the dialog and covers none of it: a dialog at 10, 10 of 100
  // by 50 gets lines at x = 9 and 110 and at y = 9 and 60.
  p.drawLine(x - 1, y - 1, x + w + 1, y - 1);
  p.drawLine(x - 1, y + h, x + w + 1, y + h);
  p.drawLine(x - 1, y, x - 1, y + h);
  p.drawLine(x + w, y, x + w, y + h);
}

void UiStyle::drawDropDownArrow(Painter& p, Widget*, Element, const WidgetState&, const Rect& r, const Extra&) const {
  const KeepBrushAndPen keep(p);
  const Icon*           icon = &res().tri_open_small;
  // Boxes taller than 25 get the larger arrow and a line along the bottom edge.
  if(r.h > 25) {
    p.setPen(Pen(theme(Resources::Border), BlendMode::Alpha, 1.f));
    p.drawLine(r.x, r.y + r.h - 1, r.x + r.w, r.y + r.h - 1);
    icon = &res().tri_open;
  }
  const Sprite& s = icon->sprite(r.w, r.h, Icon::Normal);
  // The arrow ends 8 pixels before the right edge and is centred vertically: in a box 100 wide at
  // x = 0, a sprite 16 wide starts at 76.
  drawIcon(p, s, r.x + r.w - int(s.w()) - 8, r.y + (r.h - int(s.h())) / 2);
}

void UiStyle::drawCheckIndicator(Painter& p, CheckBox*, Element, const WidgetState& st, const Rect& r,
                                 const Extra&) const {
  const KeepBrushAndPen keep(p);
  // The mark sits in a square at the rectangle's top left, as large as the shorter side: in 100 by
  // 20 the square is 20, and a 16-pixel sprite is inset by 2.
  const int             s    = std::min(r.w, r.h);
  const Icon&           icon = st.checked == WidgetState::Checked ? res().check_on : res().check_off;
  const Sprite&         spr  = icon.sprite(s, s, Icon::Normal);
  drawIcon(p, spr, r.x + (s - int(spr.w())) / 2, r.y + (s - int(spr.h())) / 2);
}

void UiStyle::draw(Painter& p, Button* w, Element e, const WidgetState& st, const Rect& r, const Extra& extra) const {
  if(e != E_Background)
    Style::draw(p, w, e, st, r, extra);

  const bool lit = st.hovered || st.pressed;
  // A tool button has no resting look; it needs the pointer over it, and being pressed alone is
  // not enough.
  if(st.button == WidgetState::T_ToolButton && !st.hovered)
    return;
  if((st.button == WidgetState::T_FlatButton || e == E_ItemHover) && !lit)
    return;

  Color fill    = theme(Resources::Accent);
  Color outline = theme(Resources::Shade);
  if(st.button == WidgetState::T_FlatButton || e == E_ItemHover) {
    // White with no opacity: the step for lit buttons below raises it to 0.2, which gives a faint
    // highlight instead of a solid fill.
    fill    = Color(1.f, 1.f, 1.f, 0.f);
    outline = Color();
  } else if(st.button == WidgetState::T_CheckableButton) {
    fill = st.checked == WidgetState::Checked ? theme(Resources::Accent) : theme(Resources::Unchecked);
  }
  if(st.pressed || st.hovered) {
    // Pressed wins over hovered: a channel of 0.5 becomes 0.4 while pressed and 0.7 while only
    // hovered.
    const float d = st.pressed ? -0.1f : 0.2f;
    fill.r += d;
    fill.g += d;
    fill.b += d;
    fill.a = std::max(fill.a, 0.2f);
  }

  const KeepBrushAndPen keep(p);
  const Translated      at(p, r);
  if(fill.a > 0.f) {
    p.setBrush(Brush(fill, BlendMode::Alpha));
    p.drawRect(0, 0, r.w, r.h);
  }
  if(st.button == WidgetState::T_ToolButton) {
    p.setPen(Pen(outline, BlendMode::Alpha, 1.f));
    // The far lines sit at width and height minus 1 so that the outline stays inside the button;
    // coordinates start at 0 because the origin has been moved to the rectangle.
    p.drawLine(0, 0, r.w - 1, 0);
    p.drawLine(0, r.h - 1, r.w - 1, r.h - 1);
    p.drawLine(0, 0, 0, r.h - 1);
    p.drawLine(r.w - 1, 0, r.w - 1, r.h - 1);
  }
}

void UiStyle::drawFlatPanel(Painter& p, Widget*, Element, const WidgetState&, const Rect& r, const Extra&) const {
  const KeepBrushAndPen keep(p);
  p.setBrush(Brush(theme(Resources::Panel), BlendMode::Alpha));
  p.drawRect(r.x, r.y, r.w, r.h);
}

void UiStyle::drawGroupPanel(Painter& p, Widget*, Element e, const WidgetState&, const Rect& r, const Extra&) const {
  const KeepBrushAndPen keep(p);
  // Other elements get the plain panel colour without an outline. NoBlend replaces what lies
  // beneath, unlike the blended fill of drawFlatPanel.
  if(e != E_Group) {
    p.setBrush(Brush(theme(Resources::Panel), BlendMode::NoBlend));
    p.drawRect(r.x, r.y, r.w, r.h);
    return;
  }
  p.setBrush(Brush(theme(Resources::Group), BlendMode::NoBlend));
  p.drawRect(r.x, r.y, r.w, r.h);
  // Blended over the group's fill, the text colour at 0.05 opacity gives an outline barely apart
  // from it, so the fill has to come first.
  p.setPen(Pen(Resources::themeColor(Resources::Text, 0.05f), BlendMode::Alpha, 1.f));
  p.drawLine(r.x, r.y, r.x + r.w, r.y);
  p.drawLine(r.x, r.y + r.h - 1, r.x + r.w, r.y + r.h - 1);
  p.drawLine(r.x, r.y, r.x, r.y + r.h);
  p.drawLine(r.x + r.w - 1, r.y, r.x + r.w - 1, r.y + r.h);
}

const Style::UiMetrics& UiStyle::metrics() const { return uiMetrics; }
