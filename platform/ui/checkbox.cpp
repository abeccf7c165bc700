/*
 * Adds a checked state and an indicator to the button. Mouse and key clicks arrive through the
 * base class in emitClick(), which flips the state before it signals. Painting places the
 * indicator first and gives the text what is left of the width, wrapping it when one line is too
 * narrow and the height allows more.
 */
#include "platform/ui/checkbox.h"

#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "platform/ui/textmodel.h"

#include <algorithm>
#include <string>

namespace Tempest {

CheckBox::CheckBox() {
  setButtonType(WidgetState::T_CheckableButton);
  // The base constructor could not reach this class's updateHint(), so the hint is set again with
  // the indicator counted in.
  updateHint();
}

int CheckBox::indicatorSide() const { return std::min(h() > 0 ? h() - 2 * style().metrics().margin : 16, 16); }

void CheckBox::updateHint() {
  const int margin = style().metrics().margin;
  setSizeHint(Size{3 * margin + 16 + font().textSize(text()).w + margin, style().metrics().buttonSize});
}

CheckBox::CheckBox(std::string_view text) : CheckBox() { setText(text); }

void CheckBox::emitClick() {
  // The state changes before either signal, so handlers of onStateChanged and then onClick read
  // the new value.
  const bool now = !isChecked();
  setChecked(now);
  onStateChanged(now);
  Button::emitClick();
}

void CheckBox::paintEvent(PaintEvent& e) {
  Painter      p(e);
  const Style& st     = style();
  const int    margin = st.metrics().margin;
  const int    side   = indicatorSide();
  const Font&  f      = font();
  // A text wider than its room goes onto more lines, centred as one block, when the box is
  // tall enough for them; short of room, the box gives up the space before its indicator.
  const bool  narrow = f.textSize(text()).w > w() - (2 * margin + side) && text().find('\n') == std::string::npos;
  // With w 100, margin 4 and side 16, a text 90 wide exceeds the 76 pixels available; dropping the
  // left margin moves tx from 24 to 20 and widens the room to 80.
  const int   left   = narrow ? 0 : margin;
  const int   tx     = left + side + margin;
  const Rect  room{tx, 0, w() - tx, h()};
  std::string lines;
  int         height = 0;
  if(narrow) {
    const auto wrapped = f.wrap(room.w, text());
    height             = int(wrapped.size()) * f.lineHeight();
    // When the wrapped block is too tall or is a single line, lines stays empty and the original
    // text is drawn below instead.
    if(wrapped.size() > 1 && height <= h())
      for(const auto line : wrapped)
        lines += (lines.empty() ? "" : "\n") + std::string(line);
  }
  st.drawCheckIndicator(p, this, Style::E_Background, widgetState(), Rect{left, (h() - side) / 2, side, side},
                        Style::Extra(*this));
  Style::Extra extra(*this);
  extra.align    = Painter::AlignLeft;
  WidgetState ts = widgetState();
  ts.focus       = false;
  if(!lines.empty())
    st.draw(p, TextModel(lines), Style::E_Text, ts, Rect{tx, (h() - height) / 2, room.w, height}, extra);
  else
    st.draw(p, textData(), Style::E_Text, ts, room, extra);
}

}
