/*
 * Edits a layer channel's blend mode and opacity with a combo box and a button that opens a popup.
 * The opacity is held in percent while the record holds a fraction, so setValue multiplies by 100
 * and value() divides by it. The popup passes percentages to showPopup's handler, which stores
 * each one, relabels the button and emits the whole record.
 */
#include "editors/paint/blendedit.h"

#include "gpu/layerblend.h"
#include "gpu/resources.h"
#include "paint/effect.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/widgets/slider.h"

#include <cstdio>

using namespace Tempest;

namespace {

// The small interface font, or the application's while no resources are loaded.
Font smallFont() {
  if(const Resources* res = Resources::instance())
    return res->smallFont;
  return Font();
}

// The format must take exactly one double; the result is cut at 31 characters. With "%0.5g",
// 33.3333 becomes "33.333".
std::string percentText(const char* format, float percent) {
  char buf[32] = {};
  std::snprintf(buf, sizeof(buf), format, double(percent));
  return buf;
}

std::vector<std::string> blendModeNames() {
  std::vector<std::string> names;
  for(uint8_t i = 0; i < LayerBlendCount; ++i)
    names.emplace_back(Paint::blendModeName(LayerBlend(i)));
  return names;
}

void styleRow(Widget* row) {
  // A row that is not a Button, or is null, fails the cast and keeps its look.
  if(auto* b = dynamic_cast<Button*>(row)) {
    b->setButtonType(WidgetState::T_FlatButton);
    b->setFont(smallFont());
  }
}

}

BlendEdit::ComboDelegate::ComboDelegate(std::vector<std::string> names) : ArrayListDelegate(std::move(names)) {}

Widget* BlendEdit::ComboDelegate::createView(size_t position) {
  Widget* row = ArrayListDelegate::createView(position);
  styleRow(row);
  return row;
}

Widget* BlendEdit::ComboDelegate::createView(size_t position, Role role) {
  Widget* row = ArrayListDelegate::createView(position, role);
  styleRow(row);
  return row;
}

BlendEdit::OpacityBtn::OpacityBtn() {
  setButtonType(WidgetState::T_FlatButton);
  setFont(smallFont());
}

void BlendEdit::OpacityBtn::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  const Resources* res = Resources::instance();
  if(res == nullptr || res->tri_open_small.isEmpty())
    return;
  const Sprite& s = res->tri_open_small.sprite(w(), h());
  Painter       p(e);
  p.setBrush(Brush(s));
  // Centred vertically and 8 pixels from the right edge: an 8 x 8 sprite on a 100 x 20 button
  // lands at (84, 6).
  p.drawRect(w() - int(s.w()) - 8, (h() - int(s.h())) / 2, int(s.w()), int(s.h()));
}

BlendEdit::OpacityDialog::OpacityDialog(Widget* anchor, float percent)
  : PopupDialog(anchor), start(percent), reported(percent) {
  setLayout(Vertical);
  field = &addWidget(new FloatWidget("Opacity"));
  field->setRange(0.f, 100.f);
  // Filled before the handlers below are connected, so the opening value is not reported as an
  // edit.
  field->setValue(percent);
  field->slider().onEdited.connect([this](double v, bool final) { report(float(v), final); });
  // Keys only change the field; the number is reported when it is committed.
  field->numberField().onValueChanged.connect([this](double v, bool final) {
    // Comparing with the last reported number keeps one commit from being reported twice: if Enter
    // reaches both this handler and onAccepted, the second finds nothing new.
    if(final && !cancelled && float(v) != reported)
      report(float(v), true);
  });
  field->numberField().onAccepted.connect([this] {
    const float v = float(field->numberField().value());
    if(v != reported)
      report(v, true);
    close();
  });

  const Size stacked = stackedChildrenSize(*this);
  resize(200, stacked.h + margins().top + margins().bottom);
  setPopup(true);
  setModal(false);
}

void BlendEdit::OpacityDialog::showEvent() {
  const Widget* anchor = openedBy();
  if(anchor == nullptr)
    return;
  const Point at = anchor->mapToRoot(Point{0, 0});
  // Aligns the right edges: for an anchor at x 300 that is 100 wide, a 200 wide popup starts at
  // 200 and both end at 400.
  setPosition(at.x + anchor->w() - w(), at.y + anchor->h());
}

void BlendEdit::OpacityDialog::report(float percent, bool final) {
  // Recorded before the signal goes out, so a commit caused by a listener is already compared with
  // the new value.
  reported = percent;
  onValueChanged(percent, final);
}

void BlendEdit::OpacityDialog::keyDownEvent(KeyEvent& e) {
  if(e.key == Event::K_ESCAPE) {
    // Must be set before the field is refilled, or a final change coming from that could be
    // reported as an edit. Opened at 80 and dragged to 50, the popup then reports 80 as final.
    cancelled = true;
    field->setValue(start);
    // A drag already reported is taken back; typing was never reported.
    if(reported != start)
      report(start, true);
  }
  PopupDialog::keyDownEvent(e);
}

void BlendEdit::OpacityDialog::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Popup]));
  p.drawRect(0, 0, w(), h());
}

BlendEdit::BlendEdit() {
  setMargins(0);
  setSpacing(0);
  setLayout(Vertical);

  mode = &addWidget(new ComboBox());
  mode->setDelegate(new ComboDelegate(blendModeNames()));
  mode->setFont(smallFont());
  // 20 high: the small font's line does not fit the 18 pixels it once had.
  mode->setMaximumSize(100, LineHeight);

  button = &addWidget(new OpacityBtn());
  button->setMaximumSize(100, LineHeight);
  button->setText(percentText("%0.5g", opacity));

  mode->onSelectionChanged.connect([this](size_t) { onValueChanged(value(), true); });
  button->onClick.connect([this] { showPopup(); });
}

void BlendEdit::setValue(const Paint::Layer::Channel& v) {
  opacity = v.opacity * 100.f;
  mode->setCurrentIndex(uint8_t(v.blend));
  button->setText(percentText("%0.5g", opacity));
}

Paint::Layer::Channel BlendEdit::value() const {
  const size_t i = mode->currentIndex();
  // An index outside the modes, as with no selection, falls back to Normal.
  return Paint::Layer::Channel{i < LayerBlendCount ? LayerBlend(i) : LayerBlend::Normal, opacity / 100.f};
}

void BlendEdit::showPopup() {
  OpacityDialog   dialog(button, opacity);
  const WidgetRef self(this);
  dialog.onValueChanged.connect([this, self](float v, bool final) {
    // The popup can outlive this editor, because a listener of an earlier report may have deleted
    // it; the members must not be touched then.
    if(!self)
      return;
    // Stored before value() is called below, since value() builds the record from this member.
    opacity = v;
    button->setText(percentText("%0.6g", v));
    onValueChanged(value(), final);
  });
  popup = &dialog;
  dialog.exec();
  // The dialog lives on this stack frame, so the pointer must be cleared before it goes; if the
  // editor was deleted during exec(), there is no member left to clear.
  if(self)
    popup = nullptr;
}
