/*
 * Ties a hue/saturation wheel and three number fields to one RGB colour. An edit in either child
 * reaches onColorEdited, which writes the colour to both and then emits onValueChanged; setValue
 * updates both without emitting it. The wheel keeps its state as HSV, recomputed from RGB on each
 * such update. Layout runs from relayout, which measures the fields into fieldsSize, and the
 * layout class places both children from that size and the stacked flag, which resizeEvent chooses
 * from the width.
 */
#include "ui/widgets/colorwidget.h"

#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/image/pixmap.h"
#include "platform/ui/layout.h"
#include "platform/ui/painter.h"
#include "ui/widgets/colorconversion.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/pixelcoordinate.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/vecwidget.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Tempest;

namespace {

// A wheel needs two pixels each way: its coordinates divide by w - 1 and h - 1.
bool wheelFits(int w, int h) { return w >= 2 && h >= 2; }

// Has to run before a wheel texture is replaced or destroyed, so that the workspace hears of it
// while the old texture still exists.
void texturesReplacing() {
  if(auto* ws = Workspace::instance())
    ws->onTexturesReplacing();
}

}

// Pixel centres map to -1..1 on both axes, so in a picture 101 wide x = 0 gives -1, x = 50 gives 0
// and x = 100 gives 1. A side of 1 would divide by zero.
Pixmap colorWheelPixmap(int w, int h) {
  Pixmap pm(uint32_t(w), uint32_t(h), Pixmap::Format::RGBA);
  auto*  out = static_cast<uint8_t*>(pm.data());
  for(int y = 0; y < h; ++y)
    for(int x = 0; x < w; ++x) {
      uint8_t*     p  = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
      const double px = double(x) / double(w - 1) * 2 - 1;
      const double py = double(y) / double(h - 1) * 2 - 1;
      if(px * px + py * py > 1) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      // With x passed first, the angle is measured from the downward axis: straight down is hue
      // 0.5, and the right edge (1, 0) gives a quarter turn more, 0.75. onPointer uses the same
      // formula and indicator inverts it, so the three must change together.
      const double hue = std::atan2(px, py) / std::numbers::pi * 0.5 + 0.5;
      const double sat = std::sqrt(px * px + py * py);
      double       r = 0, g = 0, b = 0;
      hsvToRgbD(hue, sat, 1, r, g, b);
      p[0] = uint8_t(r * 255);
      p[1] = uint8_t(g * 255);
      p[2] = uint8_t(b * 255);
      p[3] = 255;
    }
  return pm;
}

ColorWidget::ClrCycle::ClrCycle() { setSizePolicy(Fixed); }

// The body runs before the wheel member is destroyed, so the texture is still alive during the
// call.
ColorWidget::ClrCycle::~ClrCycle() { texturesReplacing(); }

void ColorWidget::ClrCycle::resizeEvent(SizeEvent&) { rebuildWheel(); }

void ColorWidget::ClrCycle::rebuildWheel() {
  texturesReplacing();
  update();
  if(!wheelFits(w(), h())) {
    wheel = Texture2d();
    return;
  }
  auto* res = Resources::instance();
  // Without resources the previous texture stays, and paintEvent stretches it to the new size.
  if(res == nullptr)
    return;
  wheel = res->device.texture(colorWheelPixmap(w(), h()), true);
}

// Turns hue and saturation back into a position, with sine for x and cosine for y to match the
// wheel's angle. Hue 0.75 and saturation 0.5 on a 100 by 100 wheel give an angle of a quarter
// turn, so x is 25 + 50 = 75 and y is 50.
Point ColorWidget::ClrCycle::indicator() const {
  const double a = (double(hueV) - 0.5) * 2 * std::numbers::pi;
  const int    y = pixelCoordinate(h() * std::cos(a) * 0.5 * satV + h() * 0.5);
  const int    x = pixelCoordinate(w() * std::sin(a) * 0.5 * satV + w() * 0.5);
  return Point{x, y};
}

void ColorWidget::ClrCycle::paintEvent(PaintEvent& e) {
  if(!wheelFits(w(), h()))
    return;
  Painter p(e);
  if(!wheel.isEmpty()) {
    p.setBrush(Brush(wheel, BlendMode::Alpha, ClampMode::ClampToEdge));
    p.drawRect(0, 0, w(), h(), 0, 0, float(wheel.w()), float(wheel.h()));
  }
  const Point at = indicator();
  p.setBrush(Brush(Color(0.f, 0.f, 0.f, 1.f)));
  p.drawRect(at.x - 1, at.y - 1, 3, 3);
  p.setBrush(Brush(Color(1.f, 1.f, 1.f, 1.f)));
  p.drawRect(at.x, at.y, 1, 1);
}

void ColorWidget::ClrCycle::onPointer(MouseEvent& e) {
  if(!wheelFits(w(), h()))
    return;
  const double px  = double(e.x) / double(w() - 1) * 2 - 1;
  const double py  = double(e.y) / double(h() - 1) * 2 - 1;
  const float  hue = float(std::atan2(px, py) / std::numbers::pi * 0.5 + 0.5);
  const float  sat = float(std::sqrt(px * px + py * py));
  // At value 0 every hue and saturation is black, so picking on the wheel would change nothing;
  // full value makes the picked colour visible.
  if(valV <= 0)
    valV = 1;
  float r = 0, g = 0, b = 0;
  hsvToRgb(hue, sat, valV, r, g, b);
  // The HSV members for hue and saturation are not set here; they come back through
  // ColorWidget::onColorEdited. Only the release marks the edit as final.
  onEdited(Vec4{r, g, b, 0}, e.type() == MouseEvent::MouseUp);
}

// The wheel, a square as high as the fields, left of them while the row has the width for both;
// in a narrower panel the wheel stands above the fields, which take the whole width, so that
// their captions are not cut.
class ColorWidget::WheelAndFields : public Layout {
  public:
    explicit WheelAndFields(ColorWidget& owner) : color(owner) {}

    void applyLayout() override {
      const Margin& m     = color.margins();
      const int     inner = std::max(color.w() - m.xMargin(), 0);
      const int     side  = color.fieldsSize.h;
      if(color.stacked) {
        // The wheel shrinks to the width if it must and is centred otherwise: a side of 120 in an
        // inner width of 200 starts 40 pixels in.
        const int wheel = std::min(side, inner);
        color.cycle->setGeometry(m.left + (inner - wheel) / 2, m.top, wheel, wheel);
        color.vec->setGeometry(m.left, m.top + wheel + color.spacing(), inner, color.fieldsSize.h);
        return;
      }
      color.cycle->setGeometry(m.left, m.top, side, side);
      const int x = m.left + side + color.spacing();
      color.vec->setGeometry(x, m.top, std::max(m.left + inner - x, 0), color.fieldsSize.h);
    }

  private:
    ColorWidget& color;
};

ColorWidget::ColorWidget(std::string_view caption) {
  setSizePolicy(Preferred, Fixed);
  cycle = &addWidget(new ClrCycle());
  vec   = &addWidget(new VecWidget(caption, 3));
  vec->setCollapsed(false);
  static const char* names[3] = {"Red", "Green", "Blue"};
  for(int i = 0; i < 3; ++i)
    if(auto* c = vec->component(i))
      c->setCaption(names[i]);
  vec->onValueChanged.connect([this](const Vec4& c, bool final) { onColorEdited(c, final); });
  cycle->onEdited.connect([this](const Vec4& c, bool final) { onColorEdited(c, final); });
  // Connected after setCollapsed, so a signal from that call cannot reach relayout before the
  // layout is set.
  vec->onResize.connect([this] { relayout(); });
  setLayout(new WheelAndFields(*this));
  relayout();
}

int ColorWidget::fieldsMinimum() const {
  // The header's caption beside its swatch and arrow, or a component's caption beside a number.
  const WidgetHeader& head   = vec->header();
  int                 widest = head.font().textSize(head.text()).w + head.margins().xMargin() + HeaderIcons;
  for(int i = 0; i < 3; ++i)
    if(const FloatWidget* c = vec->component(i)) {
      const Slider& s = c->slider();
      widest          = std::max(widest, s.font().textSize(s.text()).w + s.margins().xMargin() + CaptionRoom);
    }
  return widest;
}

void ColorWidget::resizeEvent(SizeEvent&) {
  const int  inner  = w() - margins().xMargin();
  // With fields 100 high, a spacing of 2 and a minimum of 150, an inner width below 252 stacks the
  // wheel. A width of zero or less counts as not narrow.
  const bool narrow = inner > 0 && fieldsSize.h + spacing() + fieldsMinimum() > inner;
  // Relayout changes the size hint, so it runs only when the arrangement flips, not on each
  // resize.
  if(narrow == stacked)
    return;
  stacked = narrow;
  relayout();
}

ColorWidget::~ColorWidget() = default;

void ColorWidget::setValue(const Vec3& c) {
  vec->setValue(c);
  setWheelColor(c.x, c.y, c.z);
}

Vec3 ColorWidget::value() const {
  const Vec4& v = vec->value();
  return Vec3{v.x, v.y, v.z};
}

void ColorWidget::setWheelColor(float r, float g, float b) {
  rgbToHsv(r, g, b, cycle->hueV, cycle->satV, cycle->valV);
  cycle->update();
}

void ColorWidget::onColorEdited(const Vec4& c, bool final) {
  vec->setValue(c);
  setWheelColor(c.x, c.y, c.z);
  onValueChanged(c, final);
}

void ColorWidget::relayout() {
  Size content = stackedChildrenSize(*vec);
  content.w += vec->margins().left + vec->margins().right;
  content.h += vec->margins().top + vec->margins().bottom;
  // Stored before applyLayout, which reads it.
  fieldsSize = content;
  cycle->setMinimumSize(content.h, content.h);
  setSizeHint(stacked ? Size{content.w, content.h + spacing() + content.h} : content, margins());
  // Called directly because the fields' size can change while the widget's own does not. onResize
  // follows, when the hint and the children's geometry are up to date.
  applyLayout();
  onResize();
}
