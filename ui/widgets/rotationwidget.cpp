/*
 * Keeps a number field and a dial showing one angle, which the dial stores in degrees. Setting a
 * value from code and pointing on the dial both end in setAngle, which wraps the angle, writes the
 * field and emits onValueChanged. Typing goes through onNumberEdited instead, which moves the dial
 * but does not rewrite the field. onEdited is emitted only on the user's paths. On either route an
 * angle equal to the stored one stops before onValueChanged.
 */
#include "ui/widgets/rotationwidget.h"

#include "gpu/resources.h"
#include "platform/ui/label.h"
#include "platform/ui/painter.h"
#include "platform/ui/panel.h"
#include "ui/widgets/numberedit.h"

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace Tempest;

bool RotationWidget::wrapDegrees(double& x) {
  if(!std::isfinite(x))
    return false;
  // fmod keeps the sign of x: 725 gives 5, while -90 stays -90 and becomes 270 below.
  x = std::fmod(x, 360.0);
  if(x < 0)
    x += 360.0;
  // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360, which lies
  // outside the half-open range.
  if(x >= 360.0)
    x = 0;
  return true;
}

RotationWidget::RotationWidget(std::string_view caption) {
  setSizeHint(75, 75);
  setSizePolicy(Preferred, Fixed);
  setLayout(Horizontal);
  auto& column = addWidget(new Panel());
  column.setLayout(Vertical);
  column.setMargins(0);
  column.addWidget(new Label(caption));
  number = &column.addWidget(new NumberEdit());
  number->setFloatingPoint(true);
  ctrl = &addWidget(new Ctrl(*this));
  ctrl->setSizeHint(75, 75);
  ctrl->setSizePolicy(Fixed);
  number->onValueChanged.connect([this](double v, bool final) { onNumberEdited(v, final); });
  // The dial still holds -1 here, so 0 counts as a change and fills the field.
  setAngle(0);
}

RotationWidget::~RotationWidget() = default;

void RotationWidget::setValue(float v) { setAngle(normalized ? v * 360.f : v); }

float RotationWidget::value() const { return reported(ctrl->degrees); }

void RotationWidget::setAngle(float value) {
  double x = value;
  if(!wrapDegrees(x))
    return;
  const float a = float(x);
  // Narrowing to float can round a double just under 360 up to 360. The repeated call with 0
  // cannot come back here.
  if(a >= 360.f)
    return setAngle(0);
  if(a == ctrl->degrees)
    return;
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f", double(a));
  // The field keeps the number it reports when it loses the focus in step with the text.
  number->setValue(a);
  number->setText(text);
  // Stored before the signal, so a listener that calls value() reads the new angle.
  ctrl->degrees = a;
  onValueChanged(reported(a));
  ctrl->update();
}

void RotationWidget::onNumberEdited(double value, bool final) {
  double x = value;
  if(!wrapDegrees(x))
    return;
  float a = float(x);
  if(a >= 360.f)
    a = 0;
  if(a == ctrl->degrees)
    return;
  ctrl->degrees = a;
  const float v = reported(a);
  onValueChanged(v);
  onEdited(v, final);
  ctrl->update();
}

RotationWidget::Ctrl::Ctrl(RotationWidget& owner) : owner(owner) {}

void RotationWidget::Ctrl::mouseDownEvent(MouseEvent& e) {
  if(e.button != ButtonLeft) {
    e.ignore();
    return;
  }
  pointTo(e.x, e.y);
}

void RotationWidget::Ctrl::mouseDragEvent(MouseEvent& e) { pointTo(e.x, e.y); }

// The release does not move the dial; it reports the last angle once more, as final.
void RotationWidget::Ctrl::mouseUpEvent(MouseEvent&) { owner.onEdited(owner.value(), true); }

void RotationWidget::Ctrl::pointTo(int x, int y) {
  const int cx = w() / 2;
  const int cy = h() / 2;
  // The centre gives no direction; atan2(0, 0) would make the dial jump to 0.
  if(x == cx && y == cy)
    return;
  // Screen y grows downwards, hence the minus: a point straight above the centre gives 90, one
  // straight below gives -90, which setAngle wraps to 270.
  const double a = std::atan2(-double(y - cy), double(x - cx)) * 180.0 / std::numbers::pi;
  owner.setAngle(float(a));
  owner.onEdited(owner.value(), false);
}

void RotationWidget::Ctrl::paintEvent(PaintEvent& e) {
  Painter          p(e);
  const Resources* res = Resources::instance();
  if(res && !res->rotation_ctrl.isEmpty()) {
    const Texture2d* face = &res->rotation_ctrl;
    p.setBrush(Brush(*face, BlendMode::Alpha, ClampMode::ClampToEdge));
    p.drawRect(0, 0, w(), h(), 0, 0, float(face->w()), float(face->h()));
  }
  const double rad    = double(degrees) * std::numbers::pi / 180.0;
  const double radius = w() * 0.84375 * 0.5;
  const int    cx     = w() / 2;
  const int    cy     = h() / 2;
  // On a dial 75 wide the radius is about 31.6, so at 0 degrees the line runs from x = 37 to x =
  // 68.
  const int    px     = cx + int(std::cos(rad) * radius);
  const int    py     = cy + int(-std::sin(rad) * radius);
  p.setPen(Pen(Resources::palette[Resources::Text]));
  p.drawLine(cx, cy, px, py);
  if(res && !res->rotation_at.isEmpty()) {
    const Texture2d* at = &res->rotation_at;
    p.setBrush(Brush(*at, BlendMode::Alpha, ClampMode::ClampToEdge));
    p.drawRect(px - 10, py - 10, 20, 20, 0, 0, float(at->w()), float(at->h()));
  }
}
