/*
 * Builds a button from two stacked labels and an icon painted by hand at their left. The icon is
 * no child widget, so placeTexts() keeps room for it by widening the left margin whenever the icon
 * or the size changes. A left press arms the button, the release disarms it and decides whether
 * emitClick() runs. Painting takes its look from the widget state, so the handlers that change the
 * look ask for a repaint.
 */
#include "ui/window/browser/actionbutton.h"

#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"

using namespace Tempest;

namespace {

Font titleFont() {
  // Without loaded resources the application's font stands in, so a button can be built before
  // they exist.
  Font f = Resources::instance() != nullptr ? Resources::instance()->font : Application::font();
  f.setBold(true);
  return f;
}

}

ActionButton::ActionButton() {
  Widget::setButtonType(WidgetState::T_FlatButton);
  setMargins(Margin(32, 0, 0, 0));
  setMinimumSize(0, 64);
  setSizePolicy(Preferred, Fixed);
  setSizeHint(0, 64);
  setFocusPolicy(ClickFocus);
  setLayout(Vertical);

  title = &addWidget(new Label());
  title->setFont(titleFont());
  description = &addWidget(new Label());
  description->setTextColor(Resources::themeColor(Resources::Text, 0.4f));
  // A title and two lines of description fill the button's height exactly.
  description->setMaxLines(2);
  setSpacing(0);
}

ActionButton::~ActionButton() = default;

void ActionButton::setTitle(std::string_view utf8) { title->setText(utf8); }

void ActionButton::setDescription(std::string_view utf8) { description->setText(utf8); }

void ActionButton::setIcon(const Icon& i) {
  ico = i;
  placeTexts();
  update();
}

int ActionButton::iconLeft() { return 8; }

void ActionButton::placeTexts() {
  // The texts start after the icon and a gap, never under it; without an icon they keep the
  // margin they were given.
  if(ico.isEmpty())
    return;
  // The sprite is picked by the button's height, so its width, and with it the margin, can change
  // on a resize.
  const Sprite& s    = ico.sprite(h(), h(), Icon::Normal);
  const int     left = iconLeft() + int(s.w()) + 2 * style().metrics().margin;
  // The margin is only ever widened. With a 64 pixel sprite and a style margin of 4, left is 8 +
  // 64 + 8 = 80, which replaces the initial 32.
  if(left > margins().left)
    setMargins(Margin(left, margins().right, margins().top, margins().bottom));
}

void ActionButton::resizeEvent(SizeEvent& e) {
  Widget::resizeEvent(e);
  placeTexts();
}

void ActionButton::setButtonType(uint8_t type) {
  Widget::setButtonType(WidgetState::ButtonType(type));
  update();
}

void ActionButton::emitClick() { onClick(); }

void ActionButton::mouseDownEvent(MouseEvent& e) {
  // Only a left press is taken: any other leaves the button unpressed and goes on.
  if(!isEnabledInTree() || e.button != ButtonLeft) {
    e.ignore();
    return;
  }
  armed = true;
  update();
}

void ActionButton::mouseUpEvent(MouseEvent& e) {
  const bool inside = e.x >= 0 && e.x <= w() && e.y >= 0 && e.y <= h();
  // A button disabled between press and release gives no click, nor does a release without a press
  // taken here before it.
  const bool click  = armed && inside && isEnabledInTree();
  // Disarming and the repaint request come before emitClick(), because no member may be touched
  // once the receivers have run.
  armed             = false;
  update();
  if(!click)
    return;
  // The click's receivers may destroy the button.
  emitClick();
}

void ActionButton::mouseMoveEvent(MouseEvent& e) { e.accept(); }

void ActionButton::mouseEnterEvent(MouseEvent&) { update(); }

void ActionButton::mouseLeaveEvent(MouseEvent&) { update(); }

void ActionButton::paintEvent(PaintEvent& e) {
  Painter p(e);
  // This class is a Widget and not a Button, so a typed null pointer selects the button drawing.
  style().draw(p, static_cast<Button*>(nullptr), Style::E_Background, widgetState(), Rect{0, 0, w(), h()},
               Style::Extra());
  if(ico.isEmpty())
    return;
  const Sprite& s = ico.sprite(h(), h(), isEnabledInTree() ? Icon::Normal : Icon::Disabled);
  p.setBrush(Brush(s));
  // The icon's top lines up with the title label, not with the button's edge.
  p.drawRect(iconLeft(), title->y(), int(s.w()), int(s.h()));
}
