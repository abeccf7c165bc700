/*
 * Runs a colour dialog in which six number fields, a hue strip and a saturation/value square edit
 * one RGBA colour, `current`. An RGB edit stores the colour and derives the HSV side in
 * refreshFromRgb; an HSV edit or a pick goes through setHsv, which derives the RGB. Both end by
 * emitting onColorChanged. The HSV fields keep a hue that greys and black lose in RGB, so the pick
 * handlers read from those fields. build must run before setColor, which writes to the widgets.
 */
#include "ui/widgets/colorchooserdialog.h"

#include "gpu/resources.h"
#include "platform/image/pixmap.h"
#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/painter.h"
#include "ui/widgets/colorconversion.h"
#include "ui/widgets/pixelcoordinate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace Tempest;

namespace {

// Without the shared device (a headless test) the widgets keep empty textures and paint only
// their colours and markers.
Texture2d uploadRgba8(const Pixmap& pm) {
  if(auto* res = Resources::instance())
    return res->device.texture(pm, true);
  return Texture2d();
}

// Rows follow each other without padding, four bytes a texel: in a pixmap 256 wide, texel (3, 1)
// starts at byte (256 + 3) * 4 = 1036. x and y must lie inside the pixmap.
void setTexel(Pixmap& pm, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto* p = static_cast<uint8_t*>(pm.data()) + (size_t(y) * pm.w() + x) * 4;
  p[0]    = r;
  p[1]    = g;
  p[2]    = b;
  p[3]    = a;
}

// Clamped to 0..1 (NaN to 0) and rounded to hundredths.
float pickCoordinate(float x) {
  // std::clamp would let a NaN through; one arises from 0 / 0 when a widget has no size.
  if(std::isnan(x))
    x = 0;
  x = std::clamp(x, 0.f, 1.f);
  return std::roundf(x * 100.f) / 100.f;
}

void drawTexture(Painter& p, const Texture2d& t, int w, int h) {
  if(t.isEmpty())
    return;
  // The whole texture is stretched over the widget; clamping keeps samples at the border from
  // wrapping round to the opposite end of a ramp.
  p.setBrush(Brush(t, BlendMode::Alpha, ClampMode::ClampToEdge));
  p.drawRect(0, 0, w, h, 0, 0, float(t.w()), float(t.h()));
}

}

// ---- the square ----

ColorChooserDialog::ColorQuad::ColorQuad() {
  // White fades out to the right and black fades in downwards; painted in that order over the pure
  // hue they give the HSV colour of each point. Over red, the middle of the square goes from (1,
  // 0, 0) to about (1, 0.5, 0.5) and then (0.5, 0.25, 0.25), which is saturation 0.5 and value
  // 0.5.
  Pixmap white(256, 1, Pixmap::Format::RGBA);
  for(uint32_t i = 0; i < 256; ++i)
    setTexel(white, i, 0, 255, 255, 255, uint8_t(255 - i));
  Pixmap black(1, 256, Pixmap::Format::RGBA);
  for(uint32_t i = 0; i < 256; ++i)
    setTexel(black, 0, i, 0, 0, 0, uint8_t(i));
  whiteRamp = uploadRgba8(white);
  blackRamp = uploadRgba8(black);
}

// Also reached from the handler of onChanged, so emitting that signal here would send the call
// round in a circle.
void ColorChooserDialog::ColorQuad::setHsv(float h, float s, float v) {
  double dr = 0, dg = 0, db = 0;
  hsvToRgbD(h, 1, 1, dr, dg, db);
  base = Color(float(dr), float(dg), float(db), 1.f);
  update();
  if(s != sat || v != val) {
    sat = s;
    val = v;
  }
}

Point ColorChooserDialog::ColorQuad::pickPoint() const {
  return Point{pixelCoordinate(float(w()) * sat), pixelCoordinate(float(h()) * (1.f - val))};
}

void ColorChooserDialog::ColorQuad::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(base, BlendMode::Alpha));
  p.drawRect(0, 0, w(), h());
  drawTexture(p, whiteRamp, w(), h());
  drawTexture(p, blackRamp, w(), h());
  const Point at = pickPoint();
  // A white pixel inside a black 3x3 square, so the marker shows on dark and light colours alike.
  p.setBrush(Brush(Color(0.f, 0.f, 0.f, 1.f), BlendMode::Alpha));
  p.drawRect(at.x - 2, at.y - 2, 3, 3);
  p.setBrush(Brush(Color(1.f, 1.f, 1.f, 1.f), BlendMode::Alpha));
  p.drawRect(at.x - 1, at.y - 1, 1, 1);
}

void ColorChooserDialog::ColorQuad::pick(const MouseEvent& e) {
  const float s = pickCoordinate(float(e.x) / float(w()));
  const float v = pickCoordinate(1.f - float(e.y) / float(h()));
  // Picks are rounded to hundredths, so a drag within one step stays silent: in a square 400 wide,
  // x = 100 and x = 101 both give 0.25.
  if(s == sat && v == val)
    return;
  sat = s;
  val = v;
  update();
  onChanged(Vec2{s, v});
}

// ---- the hue strip ----

ColorChooserDialog::Hue::Hue() {
  Pixmap ramp(1, 256, Pixmap::Format::RGBA);
  for(uint32_t i = 0; i < 256; ++i) {
    // Row 0 is hue 1 and row 255 is hue 0, the same direction as in pick and barY. Both ends are
    // red.
    const float hue = float(255 - i) / 255.f;
    double      r = 0, g = 0, b = 0;
    hsvToRgbD(hue, 1, 1, r, g, b);
    setTexel(ramp, 0, i, uint8_t(r * 255), uint8_t(g * 255), uint8_t(b * 255), 255);
  }
  texture = uploadRgba8(ramp);
}

void ColorChooserDialog::Hue::setHue(float h) {
  hueValue = h;
  update();
}

// The bar is two rows high; starting one row earlier puts the hue's position at its middle.
int ColorChooserDialog::Hue::barY() const { return pixelCoordinate((1.f - hueValue) * float(h())) - 1; }

void ColorChooserDialog::Hue::paintEvent(PaintEvent& e) {
  Painter p(e);
  drawTexture(p, texture, w(), h());
  p.setBrush(Brush(Color(0.f, 0.f, 0.f, 1.f), BlendMode::Alpha));
  p.drawRect(0, barY(), w(), 2);
}

void ColorChooserDialog::Hue::pick(const MouseEvent& e) {
  const float hv = pickCoordinate(1.f - float(e.y) / float(h()));
  if(hv == hueValue)
    return;
  hueValue = hv;
  update();
  onChanged(hv);
}

// ---- the dialog ----

ColorChooserDialog::ColorChooserDialog() : ColorChooserDialog(Vec4{1, 1, 1, 1}, nullptr) {}

ColorChooserDialog::ColorChooserDialog(const Vec4& color, Widget* owner) : PopupDialog(owner) {
  build();
  setColor(color);
}

ColorChooserDialog::~ColorChooserDialog() = default;

void ColorChooserDialog::build() {
  resize(600, 350);

  auto& top = addWidget(new Widget());
  top.setLayout(Horizontal);
  quad = &top.addWidget(new ColorQuad());
  hue  = &top.addWidget(new Hue());
  quad->setObjectName("color-square");
  hue->setObjectName("color-hue");
  hue->setSizeHint(32, 0);
  hue->setSizePolicy(Fixed, Preferred);

  auto& column = top.addWidget(new Widget());
  column.setLayout(Vertical);
  const char* rgb[3] = {"Red", "Green", "Blue"};
  const char* hsv[3] = {"Hue", "Saturation", "Value"};
  for(int i = 0; i < 3; ++i) {
    rgbFields[i] = &column.addWidget(new NrmFloatWidget(rgb[i]));
    rgbFields[i]->setPrecision(2);
  }
  normalizedCheck = &column.addWidget(new CheckBox("Normalized"));
  normalizedCheck->setChecked(true);
  column.addWidget(new Widget());
  for(int i = 0; i < 3; ++i) {
    hsvFields[i] = &column.addWidget(new NrmFloatWidget(hsv[i]));
    hsvFields[i]->setPrecision(2);
  }
  column.addWidget(new Widget());

  auto& bar = addWidget(new Widget());
  bar.setLayout(Horizontal);
  bar.setMinimumSize(0, 35);
  bar.setSizePolicy(Preferred, Fixed);
  bar.addWidget(new Widget());
  cancel = &bar.addWidget(new Button("Cancel"));
  ok     = &bar.addWidget(new Button("OK"));
  cancel->setObjectName("color-cancel");
  ok->setObjectName("color-ok");
  cancel->setButtonType(WidgetState::T_FlatButton);
  ok->setButtonType(WidgetState::T_FlatButton);

  setLayout(Vertical);

  // The handlers ignore the reported number and read all three fields of the group, since one
  // component alone does not make a colour.
  for(auto* f : rgbFields)
    f->onEdited.connect([this](float, bool final) { onRgbEdited(final); });
  for(auto* f : hsvFields)
    f->onEdited.connect([this](float, bool final) { onHsvEdited(final); });
  normalizedCheck->onStateChanged.connect([this](bool b) { setNormalized(b); });
  hue->onChanged.connect([this](float h) { onHuePicked(h); });
  quad->onChanged.connect([this](const Vec2& sv) { onQuadPicked(sv); });
  // Cancelling does not put the old colour back: color() still returns the last edit, so the
  // caller has to check accepted().
  cancel->onClick.connect([this] {
    wasAccepted = false;
    close();
  });
  ok->onClick.connect([this] { acceptColor(); });
  // Return in a field accepts what was typed, as the OK button does.
  for(NrmFloatWidget* f : fields())
    f->numberField().onAccepted.connect([this] { acceptColor(); });
}

std::array<ColorChooserDialog::NrmFloatWidget*, 6> ColorChooserDialog::fields() const {
  return {rgbFields[0], rgbFields[1], rgbFields[2], hsvFields[0], hsvFields[1], hsvFields[2]};
}

void ColorChooserDialog::acceptColor() {
  wasAccepted = true;
  close();
}

void ColorChooserDialog::keyDownEvent(KeyEvent& e) {
  if(e.key == Event::K_Return) {
    acceptColor();
    return;
  }
  if(e.key != Event::K_Tab) {
    PopupDialog::keyDownEvent(e);
    return;
  }
  // Tab and Shift+Tab go round the six fields in the order they are shown.
  const auto all  = fields();
  const int  n    = int(all.size());
  int        from = -1;
  for(int i = 0; i < n; ++i)
    if(all[size_t(i)]->numberField().hasFocus())
      from = i;
  const bool  back = (e.modifier & Event::M_Shift) != 0;
  // Adding n - 1 steps back without a negative operand for %: from field 0, (0 + 5) % 6 = 5, and
  // forwards from field 5, (5 + 1) % 6 = 0. With no field focused, Tab starts at the first and
  // Shift+Tab at the last.
  const int   to   = from < 0 ? (back ? n - 1 : 0) : (from + (back ? n - 1 : 1)) % n;
  NumberEdit& next = all[size_t(to)]->numberField();
  next.setFocus(true);
  // Typing replaces the value, as in the first field when the dialog opens.
  next.selectAll();
}

void ColorChooserDialog::show(NrmFloatWidget& f, double x) const {
  const double hi = normalized ? 1.0 : 255.0;
  f.setValue(float(x * hi));
}

// The inverse of show: 51 in the 0..255 range reads as 0.2.
float ColorChooserDialog::read(const NrmFloatWidget& f) const {
  const double hi = normalized ? 1.0 : 255.0;
  return float(double(f.value()) / hi);
}

void ColorChooserDialog::setColor(const Vec4& c) {
  current = c;
  show(*rgbFields[0], c.x);
  show(*rgbFields[1], c.y);
  show(*rgbFields[2], c.z);
  refreshFromRgb();
}

// A grey has no hue of its own and comes out of the conversion with hue 0 and saturation 0, so the
// strip drops to its lower end.
void ColorChooserDialog::refreshFromRgb() {
  double h = 0, s = 0, v = 0;
  rgbToHsvD(current.x, current.y, current.z, h, s, v);
  show(*hsvFields[0], h);
  show(*hsvFields[1], s);
  show(*hsvFields[2], v);
  hue->setHue(float(h));
  quad->setHsv(float(h), float(s), float(v));
  onColorChanged(current);
}

Vec4 ColorChooserDialog::grayValue() const {
  double h = 0, s = 0, v = 0;
  rgbToHsvD(current.x, current.y, current.z, h, s, v);
  return Vec4{float(v), float(v), float(v), 1.f};
}

// Does not write the HSV fields: its callers among the handlers have the values there already.
void ColorChooserDialog::setHsv(float h, float s, float v) {
  double r = 0, g = 0, b = 0;
  hsvToRgbD(h, s, v, r, g, b);
  current = Vec4{float(r), float(g), float(b), current.w};
  show(*rgbFields[0], r);
  show(*rgbFields[1], g);
  show(*rgbFields[2], b);
  // Strip and square get the values passed in, not ones recomputed from the RGB. At saturation 0
  // or value 0 that would lose the hue and make the marker jump while the user drags.
  hue->setHue(h);
  quad->setHsv(h, s, v);
  onColorChanged(current);
}

// A field that loses the focus reports its value once more (final): an unchanged colour is not
// told again.
void ColorChooserDialog::onRgbEdited(bool final) {
  const Vec4 next{read(*rgbFields[0]), read(*rgbFields[1]), read(*rgbFields[2]), current.w};
  if(final && next == current)
    return;
  current = next;
  refreshFromRgb();
}

void ColorChooserDialog::onHsvEdited(bool final) {
  const float h = read(*hsvFields[0]), s = read(*hsvFields[1]), v = read(*hsvFields[2]);
  double      r = 0, g = 0, b = 0;
  hsvToRgbD(h, s, v, r, g, b);
  // Compared as RGB because `current` holds no HSV; alpha is copied, so it never makes the
  // difference.
  if(final && Vec4{float(r), float(g), float(b), current.w} == current)
    return;
  setHsv(h, s, v);
}

void ColorChooserDialog::onHuePicked(float h) {
  // Shown first, since setHsv leaves this field alone and the next pick in the square reads the
  // hue from it.
  show(*hsvFields[0], h);
  setHsv(h, read(*hsvFields[1]), read(*hsvFields[2]));
}

void ColorChooserDialog::onQuadPicked(const Vec2& sv) {
  // Taken from the field and not from `current`: dragging to the grey edge and back returns to the
  // same hue.
  const float h = read(*hsvFields[0]);
  show(*hsvFields[1], sv.x);
  show(*hsvFields[2], sv.y);
  setHsv(h, sv.x, sv.y);
}

void ColorChooserDialog::setNormalized(bool b) {
  // Ends the round trip when setChecked below reports a change of state back to this method;
  // `normalized` is already updated by then.
  if(b == normalized)
    return;
  // The numbers in the fields belong to the old range during the switch, so setColor rewrites them
  // all from this copy: a component of 0.2 changes from 0.2 to 51. It also emits onColorChanged,
  // although the colour is the same.
  const Vec4 saved = current;
  normalized       = b;
  for(auto* group : {rgbFields, hsvFields})
    for(int i = 0; i < 3; ++i) {
      group[i]->setRange(0, b ? 1.f : 255.f);
      group[i]->setFloatingPoint(b);
    }
  normalizedCheck->setChecked(b);
  setColor(saved);
}
