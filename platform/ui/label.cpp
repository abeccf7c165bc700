#include "platform/ui/label.h"

#include "platform/core/application.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "platform/ui/textmodel.h"

#include <algorithm>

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

void Label::setMaxLines(int lines) {
  lineLimit = std::max(lines, 1);
  updateHint();
  update();
}

void Label::updateHint() {
  Size s = style().sizeHint(*this);
  s.h *= lineLimit;
  setSizeHint(s, margins());
}

std::string Label::fittedText(int width, bool& cut) const {
  const Font& f = font();
  cut           = txt.find('\n') == std::string::npos && f.textSize(txt).w > width;
  if(!cut)
    return txt;
  if(lineLimit == 1)
    return Painter::elided(f, txt, width, elideMode);
  // Whole lines while there are lines to spare; the last one takes the rest, shortened.
  const auto  lines = f.wrap(width, txt);
  std::string out;
  cut = false;
  for(size_t i = 0; i < lines.size() && i < size_t(lineLimit); ++i) {
    const bool             last = i + 1 == size_t(lineLimit);
    const std::string_view rest = last ? std::string_view(txt).substr(size_t(lines[i].data() - txt.data())) : lines[i];
    const std::string      fit  = Painter::elided(f, rest, width, elideMode);
    cut                         = cut || fit != rest;
    if(i > 0)
      out += '\n';
    out += fit;
  }
  return out;
}

void Label::paintEvent(PaintEvent& e) {
  Painter      p(e);
  Rect         inner{margins().left, margins().top, w() - margins().xMargin(), h() - margins().yMargin()};
  Style::Extra extra(*this);
  // A text wider than the label wraps onto its lines and ends in "…" where it still does not
  // fit; the whole text then becomes the tooltip.
  bool              cut   = false;
  const std::string shown = fittedText(inner.w, cut);
  extra.text              = shown;
  setToolTip(cut ? std::string_view(txt) : std::string_view());
  // Lines a label may wrap onto start at its top, however few of them the text needs.
  if(lineLimit > 1)
    inner.h = std::min(inner.h, int(1 + std::count(shown.begin(), shown.end(), '\n')) * font().lineHeight());
  style().draw(p, this, Style::E_Text, widgetState(), inner, extra);
}

}
