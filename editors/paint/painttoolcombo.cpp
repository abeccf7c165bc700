/*
 * Draws the tool buttons and keeps the one brush record they share. A mode button's click or a
 * change in the symmetry popup writes the record first and then emits onBrushChanged, so a
 * listener that hands the same brush back through setBrush meets an equal record and the exchange
 * ends there. The mode buttons read the record again at each paint to choose their tint.
 */
#include "editors/paint/painttoolcombo.h"

#include "editors/paint/symmetrydialog.h"
#include "gpu/resources.h"
#include "platform/ui/painter.h"

using namespace Tempest;

namespace {

const Resources& resources() { return *Resources::instance(); }

void fixedSquare(Button& b) {
  b.setSizePolicy(Fixed, Fixed);
  b.setSizeHint(PaintToolCombo::ButtonSize, PaintToolCombo::ButtonSize);
  b.setButtonType(WidgetState::T_FlatButton);
}

// The icon at the button's height, centred, tinted with the accent when `lit`.
void paintIcon(Button& b, PaintEvent& e, const Icon* icon, bool lit) {
  if(icon == nullptr || icon->isEmpty())
    return;
  const Sprite& s = icon->sprite(b.h(), b.h());
  Painter       p(e);
  p.setBrush(Brush(s, lit ? resources().palette[Resources::Accent] : Color(1.f)));
  // Half the spare room goes before the sprite: 21 wide in a 27 wide button, it starts at (27 -
  // 21) / 2 = 3.
  p.drawRect((b.w() - int(s.w())) / 2, (b.h() - int(s.h())) / 2, int(s.w()), int(s.h()));
}

const Icon* modeIcon(uint8_t mode) {
  switch(mode) {
  case BrushSettings::Brush:
    return &resources().brush_large;
  case BrushSettings::Eraser:
    return &resources().eraser;
  case BrushSettings::Fill:
    return &resources().fill;
  }
  return nullptr;
}

}

PaintToolCombo::BtnMode::BtnMode(PaintToolCombo& owner, uint8_t mode) : owner(owner), toolMode(mode) {
  fixedSquare(*this);
}

void PaintToolCombo::BtnMode::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  paintIcon(*this, e, modeIcon(toolMode), owner.brush().tool == toolMode);
}

void PaintToolCombo::BtnOpt::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  paintIcon(*this, e, &resources().symmetry, isPressed());
}

PaintToolCombo::PaintToolCombo() {
  for(uint8_t m = 0; m < 3; ++m) {
    modes[m] = &addWidget(new BtnMode(*this, m));
    // Captures m by value, as the loop variable is gone when a click comes.
    modes[m]->onClick.connect([this, m] { selectTool(m); });
  }
  options = &addWidget(new BtnOpt());
  fixedSquare(*options);
  options->onClick.connect([this] { showSymmetry(); });
  addWidget(new Widget());
  setOrientation(Horizontal);
}

void PaintToolCombo::setBrush(const BrushSettings& b) {
  if(b == current)
    return;
  current = b;
  onBrushChanged(current);
}

void PaintToolCombo::setOrientation(Orientation o) {
  setLayout(o);
  if(o == Vertical)
    setSizeHint(ButtonSize, sizeHint().h);
  else
    setSizeHint(sizeHint().w, ButtonSize);
}

void PaintToolCombo::selectTool(uint8_t tool) {
  current.tool = tool;
  // Passes a copy, so a listener that calls setBrush meanwhile cannot change the argument under
  // the others.
  onBrushChanged(BrushSettings(current));
  update();
}

void PaintToolCombo::showSymmetry() {
  SymmetryDialog dlg(options, current.symmetry);
  // Set before onSymmetryShown runs, so changes made there are announced too.
  dlg.onChanged = [this, &dlg] {
    if(dlg.value() != current.symmetry) {
      current.symmetry = dlg.value();
      onBrushChanged(BrushSettings(current));
    }
  };
  if(onSymmetryShown)
    onSymmetryShown(dlg);
  dlg.exec();
}
