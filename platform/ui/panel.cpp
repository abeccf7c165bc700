/*
 * Paints a widget's background through the current style, which draws a group panel or a flat one
 * depending on the stored element.
 */
#include "platform/ui/panel.h"

#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"

namespace Tempest {

Panel::Panel() = default;

void Panel::setElement(Style::Element e) {
  elt = e;
  update();
}

void Panel::paintEvent(PaintEvent& e) {
  Painter    p(e);
  const Rect whole{0, 0, w(), h()};
  if(elt == Style::E_Group)
    style().drawGroupPanel(p, this, elt, widgetState(), whole, Style::Extra());
  else
    style().drawFlatPanel(p, this, elt, widgetState(), whole, Style::Extra());
}

}
