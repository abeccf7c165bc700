/*
 * Draws a value as a filled bar behind a label and turns pointer positions back into values.
 * Changes of range, mode or pointer all end in setPosition, which limits, rounds and quantises the
 * value before storing and reporting it.
 */
#include "ui/widgets/slider.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"

#include <algorithm>
#include <cmath>

using namespace Tempest;

namespace {

const Color FieldColor = Resources::palette[Resources::Dark];
const Color BarColor   = Resources::palette[Resources::Border];

}

Slider::Slider() { setMargins(4); }

void Slider::setPosition(float x, bool force, bool user) {
  if(clamp)
    x = std::min(std::max(x, minimum), maximum);
  // Applies even with clamping off: a range of 0.5 to 3.5 admits only 1 to 3.
  if(integer)
    x = std::min(std::max(std::round(x), std::ceil(minimum)), std::floor(maximum));
  const float steps = std::fabs(maximum - minimum) > 1.f ? 100.f : 1000.f;
  // Over 0 to 1, 0.12345 becomes 0.123; over 0 to 10 it becomes 0.12.
  x                 = std::round(x * steps) / steps;

  if(x == val && !force)
    return;
  val = x;
  onValueChanged(double(x));
  if(user)
    onEdited(double(x), force);
  update();
}

void Slider::setRange(float a, float b) {
  minimum = std::min(a, b);
  maximum = std::max(a, b);
  setPosition(val, true, false);
  update();
}

void Slider::setFloatingPoint(bool f) {
  integer = !f;
  setPosition(val, true, false);
}

void Slider::setClamp(bool c) {
  clamp = c;
  setPosition(val, true, false);
}

void Slider::setFromPointer(const MouseEvent& e) {
  // Dragging past an edge stops at that end of the range, and a slider without width yields the
  // minimum instead of dividing by zero.
  const float t = w() > 0 ? std::clamp(float(e.x) / float(w()), 0.f, 1.f) : 0.f;
  // The release forces a report, so listeners get a final edit even if the last drag already set
  // the value.
  setPosition(minimum + t * (maximum - minimum), e.type() == MouseEvent::MouseUp, true);
}

void Slider::mouseDownEvent(MouseEvent&) { update(); }

void Slider::mouseDragEvent(MouseEvent& e) { setFromPointer(e); }

void Slider::mouseUpEvent(MouseEvent& e) { setFromPointer(e); }

void Slider::paintEvent(PaintEvent& e) {
  {
    Painter p(e);
    p.setBrush(Brush(FieldColor));
    p.drawRect(0, 0, w(), h());
    if(maximum > minimum) {
      // Without clamping the value may lie outside the range; only the bar is limited, not the
      // value.
      const float shown = std::clamp(val, minimum, maximum);
      const int   bar   = int((shown - minimum) / (maximum - minimum) * float(w()));
      p.setBrush(Brush(BarColor));
      p.drawRect(0, 0, bar, h());
    }
  }
  Label::paintEvent(e);
}
