#include "ui/widgets/floatwidget.h"

#include "gpu/resources.h"
#include "platform/ui/layout.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "ui/widgets/slider.h"

#include <algorithm>

using namespace Tempest;

namespace {

// The narrowest the number field gets: room for a value such as "-180".
constexpr int NumberMinimum = 48;

// The slider and the number field side by side. The field keeps its own width while the
// caption fits beside it; in a narrow panel it gives up width, down to what a number needs, so
// that the caption shows whole.
class SliderAndField : public Layout {
  public:
    SliderAndField(Slider& slider, FloatWidget::Num& field) : slider(slider), field(field) {}

    void applyLayout() override {
      const Widget& owner   = *this->owner();
      const Margin& m       = owner.margins();
      const int     inner   = owner.w() - m.xMargin();
      const int     height  = owner.h() - m.yMargin();
      const int     caption = slider.font().textSize(slider.text()).w + slider.margins().xMargin();
      const int     own     = std::max(field.sizeHint().w, field.minSize().w);
      const int     fieldW  = std::clamp(inner - owner.spacing() - caption, std::min(NumberMinimum, own), own);
      const int     sliderW = std::max(inner - owner.spacing() - fieldW, 0);
      slider.setGeometry(m.left, m.top, sliderW, height);
      field.setGeometry(m.left + sliderW + owner.spacing(), m.top, fieldW, height);
    }

  private:
    Slider&           slider;
    FloatWidget::Num& field;
};

}

void FloatWidget::Num::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
  paintText(p, textRect());
}

FloatWidget::FloatWidget(std::string_view caption) {
  // One row: the children take the whole height.
  setMargins(0);
  sld = &addWidget(new Slider());
  num = &addWidget(new Num());
  setLayout(new SliderAndField(*sld, *num));

  // The slider fills the row; the field keeps its own width.
  sld->setSizePolicy(Preferred, Preferred);
  num->setMinimumSize(75, 0);
  num->setSizePolicy(Fixed, Fixed);
  setSizeHint(num->sizeHint());
  setSizePolicy(Preferred, Fixed);

  sld->setText(caption);
  sld->setValue(0.f);
  num->setFloatingPoint(true);
  num->setValue(0.0);
  sld->setClamp(false);

  num->onValueChanged.connect([this](double x, bool final) { edited(x, final, false); });
  sld->onEdited.connect([this](double x, bool final) { edited(x, final, true); });
}

void FloatWidget::edited(double x, bool final, bool bySlider) {
  const float v = float(x);
  if(v == val && !final)
    return;
  val = v;
  // The other child follows, without reporting anything itself.
  if(bySlider)
    num->setValue(x);
  else
    sld->setValue(v);
  onEdited(v, final);
  onValueChanged(v);
}

void FloatWidget::setValue(float v) {
  if(v == val)
    return;
  num->setValue(double(v));
  sld->setValue(v);
  val = v;
  onValueChanged(v);
}

float FloatWidget::value() const { return float(num->value()); }

void FloatWidget::setRange(float a, float b) { sld->setRange(a, b); }

std::pair<float, float> FloatWidget::range() const { return sld->range(); }

void FloatWidget::setFloatingPoint(bool f) {
  sld->setFloatingPoint(f);
  num->setFloatingPoint(f);
}

bool FloatWidget::isFloatingPoint() const { return sld->isFloatingPoint(); }

void FloatWidget::setPrecision(uint8_t digits) { num->setPrecision(digits); }

void FloatWidget::setCaption(std::string_view text) { sld->setText(text); }

void FloatWidget::setUndoRedoEnabled(bool e) { num->setUndoRedoEnabled(e); }
