#include "platform/ui/label.h"

#include "platform/core/application.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "platform/ui/textmodel.h"

namespace Tempest {

Label::Label() {
  setMargins(0);
  setSizePolicy(Preferred, Fixed);
  updateHint();
}

Label::Label(std::string_view text) : Label() { setText(text); }

void Label::setText(std::string_view utf8) {
  txt = sanitizeUtf8(utf8);
  updateHint();
  update();
}

void Label::setFont(const Font& f) {
  fnt = f;
  updateHint();
  update();
}

const Font& Label::font() const { return fnt.isEmpty() ? Application::font() : fnt; }

void Label::setTextColor(const Color& c) {
  color = c;
  update();
}

void Label::setElide(Painter::Elide m) {
  elideMode = m;
  update();
}

void Label::updateHint() { setSizeHint(style().sizeHint(*this), margins()); }

void Label::paintEvent(PaintEvent& e) {
  Painter    p(e);
  const Rect   inner{margins().left, margins().top, w() - margins().xMargin(), h() - margins().yMargin()};
  Style::Extra extra(*this);
  // A one-line text wider than the label ends in "…", and the whole text becomes the tooltip.
  std::string shortened;
  const bool  cut = txt.find('\n') == std::string::npos && font().textSize(txt).w > inner.w;
  if(cut) {
    shortened  = Painter::elided(font(), txt, inner.w, elideMode);
    extra.text = shortened;
  }
  setToolTip(cut ? std::string_view(txt) : std::string_view());
  style().draw(p, this, Style::E_Text, widgetState(), inner, extra);
}

}
