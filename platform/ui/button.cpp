/*
 * Turns mouse and key input into clicks and paints background, icon and text through the style.
 * Changes of text, icon or font recompute the size hint and request a repaint, while a new text
 * colour just repaints. A left release inside the button and the Space or Return key meet in
 * emitClick(), which subclasses can extend; a right press reaches showMenu() through a posted
 * call.
 */
#include "platform/ui/button.h"

#include "platform/core/application.h"
#include "platform/ui/menu.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"

namespace Tempest {

Button::Button() {
  setFocusPolicy(ClickFocus);
  setSizePolicy(Preferred, Fixed);
  // During construction this virtual call reaches Button::updateHint() even for a subclass, so a
  // subclass with its own hint has to call it again from its constructor.
  updateHint();
}

Button::Button(std::string_view text) : Button() { setText(text); }

Button::~Button() = default;

void Button::setText(std::string_view utf8) {
  textModel.setText(utf8);
  updateHint();
  update();
}

void Button::setIcon(const Icon& i) {
  ico = i;
  updateHint();
  update();
}

void Button::setFont(const Font& f) {
  fnt = f;
  updateHint();
  update();
}

const Font& Button::font() const { return fnt.isEmpty() ? Application::font() : fnt; }

void Button::setTextColor(const Color& c) {
  txtColor = c;
  update();
}

void Button::setMenu(Menu* m) { popupMenu.reset(m); }

void Button::updateHint() { setSizeHint(style().sizeHint(*this)); }

void Button::emitClick() { onClick(); }

void Button::showMenu(const Point& p) {
  // The menu can be removed between the right press and the posted call, so it is tested again
  // here.
  if(popupMenu != nullptr)
    popupMenu->exec(*this, p);
}

void Button::paintEvent(PaintEvent& e) {
  Painter            p(e);
  const Style&       st = style();
  const Style::Extra extra(*this);
  const Rect         whole{0, 0, w(), h()};
  st.draw(p, this, Style::E_Background, widgetState(), whole, extra);

  const int margin = st.metrics().margin;
  int       textX  = margin;
  if(!ico.isEmpty()) {
    const int     side = std::max(h() - 2 * margin, 1);
    const Sprite& s    = ico.sprite(side, side, isEnabledInTree() ? Icon::Normal : Icon::Disabled);
    const int     sw = int(s.w()), sh = int(s.h());
    const int     textW = font().textSize(text()).w;
    // Icon and text together, centred; an icon alone sits in the middle.
    const int total = sw + (textW > 0 ? margin + textW : 0);
    // With w 100, h 30, margin 4, a 22-pixel sprite and text 40 wide, total is 22 + 4 + 40 = 66,
    // so ix is 17 and the text starts at 43 with 53 pixels of room.
    const int ix    = std::max((w() - total) / 2, margin);
    p.setBrush(Brush(s));
    p.drawRect(ix, (h() - sh) / 2, sw, sh);
    textX = ix + sw + margin;
    if(textW > 0) {
      Style::Extra left = extra;
      left.align        = Painter::AlignLeft;
      WidgetState ts    = widgetState();
      ts.focus          = false;
      st.draw(p, textModel, Style::E_Text, ts, Rect{textX, 0, w() - textX - margin, h()}, left);
    }
    return;
  }
  WidgetState ts = widgetState();
  ts.focus       = false;
  st.draw(p, textModel, Style::E_Text, ts, Rect{textX, 0, w() - 2 * margin, h()}, extra);
}

void Button::mouseDownEvent(MouseEvent& e) {
  if(e.button == ButtonLeft)
    return;
  if(e.button == ButtonRight && popupMenu != nullptr) {
    // Opened at the next turn, once the press has ended here: the window then routes the
    // matching release to this button while the menu runs, instead of keeping the mouse grabbed
    // after it.
    Application::post([self = WidgetRef(this)] {
      // The button may be gone by the time this runs; the reference then yields null and nothing
      // opens.
      if(auto* b = static_cast<Button*>(self.get()))
        b->showMenu(Point{0, b->h()});
    });
    return;
  }
  e.ignore();
}

void Button::mouseUpEvent(MouseEvent& e) {
  if(e.button == ButtonLeft && Rect{0, 0, w(), h()}.contains(e.x, e.y))
    emitClick();
}

void Button::mouseMoveEvent(MouseEvent&) {}

void Button::keyDownEvent(KeyEvent& e) {
  if(e.key == Event::K_Space || e.key == Event::K_Return)
    emitClick();
  else
    e.ignore();
}

}
