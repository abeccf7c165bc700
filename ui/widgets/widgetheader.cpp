#include "ui/widgets/widgetheader.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"

using namespace Tempest;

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

void WidgetHeader::paintEvent(PaintEvent& e) {
  Painter      p(e);
  const Style& st = style();
  st.draw(p, static_cast<Button*>(this), Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra(*this));

  const Font& f = font();
  p.setFont(f);
  p.setBrush(Brush(textColor()));
  const Resources& res   = *Resources::instance();
  const Sprite&    arrow = (collapsed ? res.down : res.up).sprite(w(), h());
  const int        sw    = int(arrow.w());
  // The caption ends before the arrow, or before the swatch left of it.
  const int captionEnd = w() - margins().right - (swatchVisible ? 2 * sw + 8 : sw) - 4;
  p.drawTextLine(Rect{margins().left, 0, captionEnd - margins().left, h()}, caption);
  if(!hintText.empty()) {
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
  const int x = w() - margins().right - 2 * sw - 8, y = (h() - 16) / 2;
  if(showsImage) {
    if(const auto* tex = image.content<Texture2d>(); tex != nullptr && !tex->isEmpty()) {
      p.setBrush(Brush(*tex));
      p.drawRect(x, y, 16, 16);
    }
    return;
  }
  p.setBrush(Brush(res.socket, Color(color.x, color.y, color.z, 1.f)));
  p.drawRect(x, y, 16, 16);
}
