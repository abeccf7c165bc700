/*
 * Builds a popup with one row per mirror axis and keeps the edited record in step with the rows. A
 * toggle or a position edit in a row raises the row's signal with both values; axisChanged writes
 * them into the record and then calls the dialog's onChanged, so the owner reads a complete value.
 */
#include "editors/paint/symmetrydialog.h"

#include "gpu/resources.h"
#include "platform/ui/button.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/sizehintfromlayout.h"

#include <algorithm>
#include <string>

using namespace Tempest;

namespace {

const Resources& resources() { return *Resources::instance(); }

}

SymmetryDialog::ValueCtrl::ValueCtrl(std::string_view caption) {
  // The popup is narrow: inner margins of the row would leave the caption no room.
  setMargins(0);
  toggleButton = &addWidget(new Button());
  toggleButton->setMinimumSize(27, 27);
  // The icon would make the button wider than its 27 pixels, taking the caption's room.
  toggleButton->setMaximumSize(27, 27);
  toggleButton->setSizeHint(27, 27);
  toggleButton->setSizePolicy(Fixed, Fixed);
  toggleButton->setButtonType(WidgetState::T_FlatButton);
  toggleButton->onClick.connect([this] { flip(); });
  valueField = &addWidget(new FloatWidget(caption));
  valueField->setRange(-1.f, 1.f);
  // An edit of the position also reports the toggle, so that the listener can store both without
  // asking the row.
  valueField->onEdited.connect([this](float v, bool) { onChanged(enabled, v); });
  setLayout(Horizontal);
  showState();
  // Side by side: the widths add up, the tallest child sets the height.
  int w = 0, h = 0;
  for(const Widget* c : {static_cast<Widget*>(toggleButton), static_cast<Widget*>(valueField)}) {
    w += std::max(c->sizeHint().w, c->minSize().w);
    h = std::max({h, c->sizeHint().h, c->minSize().h});
  }
  const Margin& m = margins();
  // The layout's spacing counts once, as there is one gap between the two children.
  setSizeHint(w + spacing() + m.left + m.right, h + m.top + m.bottom);
  setSizePolicy(Preferred, Fixed);
}

void SymmetryDialog::ValueCtrl::setValue(bool on, float position) {
  enabled = on;
  valueField->setValue(position);
  showState();
}

// The state changes before the signal goes out, so a listener that asks isOn() gets the new
// answer.
void SymmetryDialog::ValueCtrl::flip() {
  enabled = !enabled;
  showState();
  onChanged(enabled, valueField->value());
}

void SymmetryDialog::ValueCtrl::showState() {
  toggleButton->setIcon(enabled ? resources().check_on2 : resources().check_off);
  update();
}

SymmetryDialog::SymmetryDialog(Widget* owner, const Symmetry& initial) : PopupDialog(owner), current(initial) {
  setPopup(true);
  setModal(false);
  setLayout(Vertical);
  const char*               captions[3]  = {"Symmetry X", "Symmetry Y", "Symmetry Z"};
  const float               positions[3] = {initial.x, initial.y, initial.z};
  static constexpr uint32_t bits[3]      = {Symmetry::X, Symmetry::Y, Symmetry::Z};
  for(size_t i = 0; i < 3; ++i) {
    rows[i] = &addWidget(new ValueCtrl(captions[i]));
    // The values are set before the signal is connected, so filling the rows cannot reach
    // onChanged, which the owner has not installed yet.
    rows[i]->setValue((initial.axes & bits[i]) != 0, positions[i]);
    rows[i]->onChanged.connect([this, i](bool on, float v) { axisChanged(bits[i], i, on, v); });
  }
  updateSizeHintFromLayout(*this);
  resize(Width, sizeHint().h);
}

void SymmetryDialog::axisChanged(uint32_t bit, size_t index, bool on, float position) {
  if(on)
    current.axes |= bit;
  else
    current.axes &= ~bit;
  // The position is stored for an axis that is off as well, so its plane is still there when the
  // axis is turned on again.
  float* planes[3] = {&current.x, &current.y, &current.z};
  *planes[index]   = position;
  onChanged();
}

Point SymmetryDialog::placement(Point ownerTopLeft, Size owner, int popupHeight) {
  // An owner 30 by 40 at (10, 100) with a popup 120 high gives x = 10 + 30 + 5 = 45 and y = 100 +
  // 20 - 60 = 60.
  return Point{ownerTopLeft.x + owner.w + 5, ownerTopLeft.y + owner.h / 2 - popupHeight / 2};
}

// Placed at show time, when the owner's position and the popup's final height are known. Without
// an owner the position is left as it is.
void SymmetryDialog::showEvent() {
  if(Widget* o = openedBy())
    setPosition(placement(o->mapToRoot(Point{0, 0}), o->size(), h()));
}

// Left empty so that no shadow is drawn for this popup.
void SymmetryDialog::paintShadow(PaintEvent&) {}
