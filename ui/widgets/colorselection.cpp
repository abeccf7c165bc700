/*
 * Keeps one colour, current, behind the chooser dialog, the number field and the painted swatch.
 * User edits arrive through openChooser or onScalarEdited, which update current, the field and the
 * swatch first and emit onColorChanged last, so listeners see the finished state; setColor makes
 * the same updates without emitting it. The enable toggle is independent: a click flips enabled
 * and emits onToggled, while setToggled changes only the state and its icon.
 */
#include "ui/widgets/colorselection.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"
#include "platform/ui/style.h"
#include "ui/widgets/colorchooserdialog.h"
#include "ui/widgets/enabletoggle.h"
#include "ui/widgets/floatwidget.h"

#include <cmath>

using namespace Tempest;

namespace {
// Halves round away from zero: 0.126 becomes 12.6, then 13, then 0.13.
float hundredths(float x) { return std::roundf(x * 100.f) / 100.f; }
}

void ColorSelection::MainButton::paintEvent(PaintEvent& e) {
  Painter            p(e);
  const Rect         r{0, 0, w(), h()};
  const Style::Extra extra(*this);
  style().draw(p, static_cast<Button*>(this), Style::E_Background, widgetState(), r, extra);
  // A label, not an input: no caret even while the button holds the focus.
  WidgetState text = widgetState();
  text.focus       = false;
  style().draw(p, textData(), Style::E_Text, text, r, extra);
}

ColorSelection::ColorSelection(const char* caption) {
  setMargins(0);
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);
  setLayout(Horizontal);

  toggle = &addWidget(new EnableToggle());

  button = &addWidget(new MainButton());
  button->setButtonType(WidgetState::T_FlatButton);
  scalar = &addWidget(new FloatWidget(""));
  scalar->setVisible(false);

  button->setText("Color");
  scalar->setCaption("Color");
  button->setText(caption);
  scalar->setCaption(caption);

  toggle->onClick.connect([this] {
    enabled = !enabled;
    toggle->showState(enabled);
    onToggled(enabled);
  });
  button->onClick.connect([this] { openChooser(); });
  scalar->onEdited.connect([this](float x, bool) { onScalarEdited(x); });
}

ColorSelection::~ColorSelection() = default;

void ColorSelection::paintEvent(PaintEvent& e) {
  Widget::paintEvent(e);
  const Resources* res = Resources::instance();
  if(res == nullptr || res->socket.isEmpty())
    return;
  const Texture2d* socket = &res->socket;
  Painter          p(e);
  // The tint's alpha is fixed at 1 because current's fourth component may be 0, its initial value,
  // which would make the swatch invisible.
  p.setBrush(Brush(*socket, Color(current.x, current.y, current.z, 1.f), BlendMode::Alpha, ClampMode::ClampToEdge));
  // The square starts 20 pixels inside the right margin and is 16 wide, which leaves a gap of 4.
  p.drawRect(w() - margins().right - 20, (h() - 16) / 2, 16, 16, 0, 0, float(socket->w()), float(socket->h()));
}

void ColorSelection::openChooser() {
  ColorChooserDialog dlg;
  dlg.setColor(current);
  // The panel holding the row may go away while the dialog runs.
  const WidgetRef self(this);
  dlg.exec();
  if(!self || !dlg.accepted())
    return;
  current = scalarMode ? dlg.grayValue() : dlg.color();
  // The field shows hundredths, while current keeps the dialog's value unrounded.
  scalar->setValue(hundredths(current.x));
  update();
  onColorChanged(current);
}

void ColorSelection::onScalarEdited(float value) {
  // A typed number is stored rounded as well, so current and the field agree.
  const float x = hundredths(value);
  current       = Vec4{x, x, x, x};
  scalar->setValue(x);
  update();
  onColorChanged(current);
}

void ColorSelection::setColor(const Vec4& c) {
  current = c;
  scalar->setValue(hundredths(c.x));
  update();
}

void ColorSelection::setToggled(bool b) {
  enabled = b;
  toggle->showState(enabled);
}

void ColorSelection::setScalarMode(bool b) {
  scalarMode = b;
  button->setVisible(!b);
  scalar->setVisible(b);
  update();
}
