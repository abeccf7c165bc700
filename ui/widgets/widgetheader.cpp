#include "ui/widgets/widgetheader.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"

#include <algorithm>
#include <string_view>
#include <vector>

using namespace Tempest;

namespace {

// The height of a header of one line: a taller header (a caption on two lines) keeps the arrow
// of that size.
constexpr int LineHeight = 27;
// The swatch, and the gaps that keep it off the arrow and the caption.
constexpr int SwatchSize = 16;
constexpr int SwatchGap  = 4;

}

WidgetHeader::WidgetHeader() {
  setButtonType(WidgetState::T_FlatButton);
  setMargins(0);
}

void WidgetHeader::setText(std::string_view text) {
  caption = std::string(text);
  update();
}

void WidgetHeader::setHint(std::string_view text) {
  if(text == hintText)
    return;
  hintText = std::string(text);
  update();
}

void WidgetHeader::setCollapsed(bool c) {
  collapsed = c;
  update();
}

void WidgetHeader::setColorVisible(bool v) {
  swatchVisible = v;
  update();
}

void WidgetHeader::setColor(const Vec4& c) {
  color      = c;
  showsImage = false;
  update();
}

void WidgetHeader::setImage(const ProjectItem& item) {
  image      = item;
  showsImage = true;
  update();
}

void WidgetHeader::emitClick() {
  collapsed = !collapsed;
  update();
  Button::emitClick();
}

void WidgetHeader::mouseWheelEvent(MouseEvent& e) {
  // A panel that scrolls gets the wheel.
  e.ignore();
}

int WidgetHeader::arrowWidth(int width, int height) const {
  const Resources* res = Resources::instance();
  return res != nullptr ? int(res->down.sprite(width, std::min(height, LineHeight)).w()) : 0;
}

int WidgetHeader::captionRoom() const {
  // The caption ends before the arrow, or before the swatch left of it.
  const int captionEnd = w() - margins().right - arrowWidth(w(), h()) - swatchRoom() - SwatchGap;
  return captionEnd - margins().left;
}

int WidgetHeader::oneLineWidth() const {
  return margins().xMargin() + font().textSize(caption).w + SwatchGap + swatchRoom() +
         arrowWidth(LineHeight, LineHeight);
}

int WidgetHeader::swatchRoom() const { return swatchVisible ? SwatchSize + SwatchGap : 0; }

std::vector<std::string_view> WidgetHeader::captionLineTexts() const {
  const Font& f    = font();
  const int   room = captionRoom();
  if(room <= 0 || f.textSize(caption).w <= room)
    return {caption};
  const std::string_view whole(caption);
  // One word that fits only with the swatch's room: the swatch goes down to a line of its own.
  if(swatchVisible && caption.find(' ') == std::string::npos && f.textSize(caption).w <= room + swatchRoom())
    return {whole, whole.substr(whole.size())};
  auto narrow = f.wrap(room, whole);
  bool fits   = true;
  for(std::string_view line : narrow)
    fits = fits && f.textSize(line).w <= room;
  if(fits && narrow.size() > 1)
    return narrow;
  // A word wider than the room: the first line reaches to the arrow, and the swatch goes down
  // beside the last one.
  const auto first = f.wrap(room + swatchRoom(), whole);
  if(first.empty())
    return {caption};
  std::vector<std::string_view> lines{first[0]};
  std::string_view              rest = whole.substr(size_t(first[0].data() - whole.data()) + first[0].size());
  while(!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  for(std::string_view line : f.wrap(room, rest))
    lines.push_back(line);
  return lines;
}

int WidgetHeader::captionLines() const { return int(captionLineTexts().size()); }

void WidgetHeader::paintEvent(PaintEvent& e) {
  Painter      p(e);
  const Style& st = style();
  st.draw(p, static_cast<Button*>(this), Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra(*this));

  const Font& f = font();
  p.setFont(f);
  p.setBrush(Brush(textColor()));
  const Resources& res     = *Resources::instance();
  const Sprite&    arrow   = (collapsed ? res.down : res.up).sprite(w(), std::min(h(), LineHeight));
  const int        sw      = int(arrow.w());
  const int        room    = captionRoom();
  const auto       texts   = captionLineTexts();
  const int        lines   = int(texts.size());
  const int        lh      = f.lineHeight();
  const bool       wrapped = lines > 1 && lines * lh <= h();
  const int        top     = (h() - lines * lh) / 2;
  if(wrapped) {
    // Too wide for one line, and given the height for more: wrapped, centred as one block.
    for(int i = 0; i < lines; ++i)
      p.drawTextLine(Rect{margins().left, top + i * lh, i == 0 ? room + swatchRoom() : room, lh}, texts[size_t(i)]);
  } else {
    p.drawTextLine(Rect{margins().left, 0, room, h()}, caption);
  }
  const int captionEnd = margins().left + room;
  if(!hintText.empty() && lines == 1) {
    const int x = margins().left + f.textSize(caption).w + 8;
    p.setBrush(Brush(Resources::themeColor(Resources::Text, 0.5f)));
    p.drawTextLine(Rect{x, 0, captionEnd - x, h()}, hintText);
    p.setBrush(Brush(textColor()));
  }

  if(!arrow.isEmpty()) {
    p.setBrush(Brush(arrow));
    p.drawRect(w() - margins().right - sw, (h() - int(arrow.h())) / 2, sw, int(arrow.h()));
  }

  if(!swatchVisible)
    return;
  const int x = w() - margins().right - sw - SwatchGap - SwatchSize;
  const int y = wrapped ? top + (lines - 1) * lh + (lh - SwatchSize) / 2 : (h() - SwatchSize) / 2;
  if(showsImage) {
    if(const auto* tex = image.content<Texture2d>(); tex != nullptr && !tex->isEmpty()) {
      p.setBrush(Brush(*tex));
      p.drawRect(x, y, SwatchSize, SwatchSize);
    }
    return;
  }
  p.setBrush(Brush(res.socket, Color(color.x, color.y, color.z, 1.f)));
  p.drawRect(x, y, SwatchSize, SwatchSize);
}
