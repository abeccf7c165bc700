/*
 * Builds the collapsible panels that edit a brush: its shape, settings, jitter, channel colours
 * and mask value. Each panel derives from BrushPanel, adds its rows to the body and then calls
 * finishLayout, which derives the sizes from them. User edits leave through the panel's signals,
 * and the setters write values into the fields. When the header is toggled or its caption needs
 * another height, the size hint is recomputed and onLayoutChanged is emitted.
 */
#include "editors/paint/brushpanels.h"

#include "app/filedialog.h"
#include "app/foundation/itemregistry.h"
#include "gpu/gpuexec.h"
#include "gpu/resources.h"
#include "platform/core/log.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/menu.h"
#include "platform/ui/painter.h"
#include "ui/widgets/colorselection.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/widgets/widgetheader.h"

#include <algorithm>
#include <exception>
#include <string>

using namespace Tempest;

namespace {

// A header of one line.
constexpr int HeaderHeight = 27;

}

// ---- the panel frame ----

BrushPanel::BrushPanel(std::string_view title) {
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);
  setMargins(0);
  setLayout(Vertical);
  head = &addWidget(new WidgetHeader());
  head->setColorVisible(false);
  head->setText(title);
  head->setCollapsed(false);
  head->setMinimumSize(0, HeaderHeight);
  head->setSizePolicy(Preferred, Fixed);
  body = &addWidget(new Widget());
  body->setMargins(0);
  body->setLayout(Vertical);
  body->setSizePolicy(Preferred, Fixed);
  head->onClick.connect([this] { toggled(); });
}

// Call this after the last row is added: the body's vertical policy is Fixed, and its minimum size
// is measured here from the children present. The body comes first because the panel's own hint is
// derived from its layout.
void BrushPanel::finishLayout() {
  const Size natural = stackedChildrenSize(*body);
  body->setMinimumSize(natural.w + body->margins().xMargin(), natural.h + body->margins().yMargin());
  updateSizeHintFromLayout(*this);
}

FloatWidget& BrushPanel::addField(std::string_view caption, float min, float max) {
  auto& f = body->addWidget(new FloatWidget(caption));
  f.setRange(min, max);
  // The object name contains the caption, so "Size Jitter" gives "brush:Size Jitter"; rewording a
  // caption also renames its field.
  f.numberField().setObjectName("brush:" + std::string(caption));
  return f;
}

void BrushPanel::resizeEvent(SizeEvent&) {
  // The caption may wrap differently at the new width. Two lines of 18 pixels need 36, while one
  // line stays at the minimum of 27.
  const int need = std::max(HeaderHeight, head->captionLines() * head->font().lineHeight());
  // Stops the cycle: onLayoutChanged may lead to another resize, which ends here once the height
  // fits.
  if(head->minSize().h == need)
    return;
  head->setMinimumSize(0, need);
  updateSizeHintFromLayout(*this);
  onLayoutChanged();
}

void BrushPanel::toggled() {
  // The header owns the collapsed state and the body follows it. Visibility changes before the
  // hint is recomputed, so that the hint is measured from the new state.
  body->setVisible(!head->isCollapsed());
  updateSizeHintFromLayout(*this);
  onLayoutChanged();
}

// ---- the alpha button ----

BrushShapeWidget::Alpha::Alpha() {
  setButtonType(WidgetState::T_FlatButton);
  setSizeHint(48, 48);
  setMaximumSize(48, 48);
  setSizePolicy(Fixed, Fixed);
}

void BrushShapeWidget::Alpha::setTexture(const Texture2d& t) {
  // Frames in flight may still draw the old copy.
  if(auto* reg = ItemRegistry::instance())
    reg->onTexturesReplacing();
  const Resources* res = Resources::instance();
  // With no usable image or no device the copy is dropped, and paintEvent shows the white fallback
  // instead.
  if(t.isEmpty() || t.w() < 1 || t.h() < 1 || res == nullptr) {
    copy = Attachment();
    update();
    return;
  }
  // The button only shows the image: 16-bit and grey images are kept as 8-bit colour.
  Attachment next = res->device.attachment(TextureFormat::RGBA8, t.w(), t.h());
  // Queued without a wait: the window's frames that draw the copy are submitted after it.
  GpuExec exec(*res);
  exec.setQueued(true);
  exec.copyTexture(next, t);
  // The old copy is replaced only after the new one has been filled by the queued command.
  copy = std::move(next);
  update();
}

void BrushShapeWidget::Alpha::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  const Resources* res = Resources::instance();
  if(res == nullptr)
    return;
  Painter p(e);
  p.setBrush(Brush(res->palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
  // While hovered, the folder icon replaces the image, as a click opens the import dialog.
  if(widgetState().hovered) {
    const Sprite& icon = res->folder.sprite(w(), h());
    if(!icon.isEmpty()) {
      p.setBrush(Brush(icon));
      p.drawRect((w() - int(icon.w())) / 2, (h() - int(icon.h())) / 2, int(icon.w()), int(icon.h()));
    }
    return;
  }
  p.setBrush(Brush(copy.isEmpty() ? res->fallbackWhite : copy.texture()));
  // Leaves a dark border of 4 pixels: a 48 x 48 button shows the image at 40 x 40.
  p.drawRect(4, 4, w() - 8, h() - 8);
}

// ---- brush shape ----

BrushShapeWidget::BrushShapeWidget() : BrushPanel("Brush shape") {
  auto& row = content().addWidget(new Widget());
  row.setMargins(0);
  row.setMinimumSize(0, 48);
  row.setSizePolicy(Preferred, Fixed);
  row.setLayout(Horizontal);
  alpha       = &row.addWidget(new Alpha());
  directional = &row.addWidget(new CheckBox("Directional brush"));
  // As high as the row, in the small font: in a narrow dock its text takes two lines beside
  // the image instead of being cut.
  directional->setSizePolicy(Preferred, Preferred);
  if(const Resources* res = Resources::instance())
    directional->setFont(res->smallFont);
  hardness = &addField("Hardness", 0, 1);
  finishLayout();

  auto* menu = new Menu();
  menu->addItem("clear").onActivated.connect([this] { clearAlpha(); });
  menu->addItem("import").onActivated.connect([this] { importAlpha(); });
  alpha->setMenu(menu);
  // A plain click does the same as the menu's "import".
  alpha->onClick.connect([this] { importAlpha(); });
  directional->onStateChanged.connect([this](bool on) { onDirectionalChanged(on); });
  hardness->onEdited.connect([this](float v, bool) { onHardnessChanged(v); });
}

void BrushShapeWidget::setAlpha(const Texture2d& t) { alpha->setTexture(t); }

void BrushShapeWidget::setDirectional(bool d) { directional->setChecked(d); }

void BrushShapeWidget::setHardness(float v) { hardness->setValue(v); }

void BrushShapeWidget::importAlpha() {
  const auto files = FileDialog::openImage(false);
  // A cancelled dialog leaves the current alpha as it is; so do the failures below, since they
  // return before anything is emitted.
  if(files.empty())
    return;
  Pixmap image;
  try {
    image = Pixmap(files.front().string());
  } catch(const std::exception&) {
    Log::i("unable to import aplha-mask");
    return;
  }
  if(image.isEmpty()) {
    Log::i("unable to import aplha-mask");
    return;
  }
  // A listener may delete this panel while handling the signal, so the reference is checked before
  // the button is touched.
  const WidgetRef self(this);
  onAlphaChanged(image);
  if(!self)
    return;
  if(const Resources* res = Resources::instance())
    alpha->setTexture(res->device.texture(image, false));
}

void BrushShapeWidget::clearAlpha() {
  const WidgetRef self(this);
  // The empty pixmap tells listeners that there is no alpha; the empty texture then resets the
  // button to its fallback.
  onAlphaChanged(Pixmap());
  if(self)
    alpha->setTexture(Texture2d());
}

// ---- brush settings ----

BrushPropsWidget::BrushPropsWidget() : BrushPanel("Brush settings") {
  // Size, spacing, flow and opacity have ranges that start above zero; only the angle runs to both
  // sides of it.
  size    = &addField("Size", 0.1f, 100);
  angle   = &addField("Angle", -180, 180);
  spacing = &addField("Spacing", 1, 200);
  flow    = &addField("Flow", 1, 100);
  opacity = &addField("Opacity", 1, 100);
  finishLayout();
  size->onValueChanged.connect([this](float v) { onSizeChanged(v); });
  angle->onValueChanged.connect([this](float v) { onAngleChanged(v); });
  spacing->onValueChanged.connect([this](float v) { onSpacingChanged(v); });
  flow->onValueChanged.connect([this](float v) { onFlowChanged(v); });
  opacity->onValueChanged.connect([this](float v) { onOpacityChanged(v); });
}

void BrushPropsWidget::setSize(float v) { size->setValue(v); }
void BrushPropsWidget::setAngle(float v) { angle->setValue(v); }
void BrushPropsWidget::setSpacing(float v) { spacing->setValue(v); }
void BrushPropsWidget::setFlow(float v) { flow->setValue(v); }
void BrushPropsWidget::setOpacity(float v) { opacity->setValue(v); }

// ---- jitter ----

JitterPropsWidget::JitterPropsWidget() : BrushPanel("Brush jitter") {
  // Unlike most brush settings, the jitter ranges include 0.
  sizeJitter  = &addField("Size Jitter", 0, 100);
  angleJitter = &addField("Angle Jitter", 0, 100);
  flowJitter  = &addField("Flow Jitter", 0, 100);
  finishLayout();
  sizeJitter->onValueChanged.connect([this](float v) { onSizeJitterChanged(v); });
  angleJitter->onValueChanged.connect([this](float v) { onAngleJitterChanged(v); });
  flowJitter->onValueChanged.connect([this](float v) { onFlowJitterChanged(v); });
}

void JitterPropsWidget::setSizeJitter(float v) { sizeJitter->setValue(v); }
void JitterPropsWidget::setAngleJitter(float v) { angleJitter->setValue(v); }
void JitterPropsWidget::setFlowJitter(float v) { flowJitter->setValue(v); }

// ---- colours ----

ColorSetWidget::ColorSetWidget() : BrushPanel("Set colors") {
  static constexpr const char* Captions[] = {"Albedo", "Metallic", "Roughness", "Displacement"};
  // Captions and channels are paired by position. This checks only the count, so reordering
  // Paintable without reordering the captions would mislabel rows and still compile.
  static_assert(std::size(Captions) == TextureChannel::Paintable.size());
  for(size_t i = 0; i < TextureChannel::Paintable.size(); ++i) {
    const size_t channel = TextureChannel::Paintable[i];
    auto&        sel     = content().addWidget(new ColorSelection(Captions[i]));
    sel.setScalarMode(TextureChannel::isScalar(channel));
    // Switched on before onToggled is connected, so building the panel emits no enable change.
    sel.setToggled(true);
    // Indexed by channel number, not by row position, which is how selection() can be asked for a
    // channel. The handlers capture that number by value, so each row keeps reporting its own
    // channel.
    rows[channel] = &sel;
    sel.onColorChanged.connect([this, channel](const Vec4& v) { onColorChanged[channel](v); });
    sel.onToggled.connect([this, channel](bool on) { onEnabledChanged[channel](on); });
  }
  finishLayout();
}

void ColorSetWidget::setChannelColor(size_t channel, const Vec4& c) {
  // A channel without a row yields null and the call is ignored.
  if(ColorSelection* s = selection(channel))
    s->setColor(c);
}

void ColorSetWidget::setChannelEnabled(size_t channel, bool e) {
  if(ColorSelection* s = selection(channel))
    s->setToggled(e);
}

// ---- mask value ----

MaskPropWidget::MaskPropWidget() : BrushPanel("Mask properties") {
  value = &addField("Value", 0, 1);
  // The starting value and the white swatch below agree, and both are set before the handler is
  // connected, so nothing is reported.
  value->setValue(1);
  finishLayout();
  header().setColorVisible(true);
  header().setColor(Vec4{1, 1, 1, 1});
  value->onEdited.connect([this](float v, bool) {
    // The value fills all four components, so 0.5 gives (0.5, 0.5, 0.5, 0.5). The swatch is
    // updated before listeners run.
    header().setColor(Vec4{v, v, v, v});
    onValueChanged(v);
  });
}

void MaskPropWidget::setValue(float v) {
  value->setValue(v);
  // Colours the swatch directly, so it matches the field whether or not setting the field counts
  // as an edit.
  header().setColor(Vec4{v, v, v, v});
}
