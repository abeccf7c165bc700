#include "platform/ui/checkbox.h"

#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"

#include <algorithm>

namespace Tempest {

CheckBox::CheckBox() {
  setButtonType(WidgetState::T_CheckableButton);
  updateHint();
}

int CheckBox::indicatorSide() const { return std::min(h() > 0 ? h() - 2 * style().metrics().margin : 16, 16); }

void CheckBox::updateHint() {
  const int margin = style().metrics().margin;
  setSizeHint(Size{3 * margin + 16 + font().textSize(text()).w + margin, style().metrics().buttonSize});
}

CheckBox::CheckBox(std::string_view text) : CheckBox() { setText(text); }

void CheckBox::emitClick() {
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
  st.drawCheckIndicator(p, this, Style::E_Background, widgetState(), Rect{margin, (h() - side) / 2, side, side},
                        Style::Extra(*this));
  Style::Extra extra(*this);
  extra.align    = Painter::AlignLeft;
  WidgetState ts = widgetState();
  ts.focus       = false;
  const int tx   = margin + side + margin;
  st.draw(p, textData(), Style::E_Text, ts, Rect{tx, 0, w() - tx, h()}, extra);
}

}
