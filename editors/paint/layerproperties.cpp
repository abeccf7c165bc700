/*
 * Shows the properties of one selected paint effect as list rows and turns row edits into signals.
 * setEffect picks a delegate by the effect's class; the delegate builds its widgets in createView,
 * keeps raw pointers to them and reloads them in updateValues. A row's edit reaches a panel signal
 * together with the effect shown at that moment, while brush edits go through setBrush into a
 * record the panel holds. Row pointers are null before creation and after forget, so a reload
 * skips rows that do not exist.
 */
#include "editors/paint/layerproperties.h"

#include "app/foundation/itemregistry.h"
#include "designer/materialbytecode.h"
#include "editors/paint/brushpanels.h"
#include "editors/paint/uvtransformation.h"
#include "paint/filleffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollbar.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/parameterwidget.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/textureselection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Tempest;

namespace {

using Kind = LayerProperties::Delegate::Kind;

// A null effect fails each cast and ends as None, as does an effect of some other class.
Kind kindOf(const Paint::Effect* e) {
  if(dynamic_cast<const Paint::FillEffect*>(e) != nullptr)
    return Kind::Fill;
  if(dynamic_cast<const Paint::NodeEffect*>(e) != nullptr)
    return Kind::Node;
  if(dynamic_cast<const Paint::PaintEffect*>(e) != nullptr)
    return Kind::Paint;
  return Kind::None;
}

// A colour as a brush stores it: finite, within 0..1.
Vec4 brushColor(const Vec4& c) {
  // clamp would hand NaN back, since its comparisons with NaN are false, so NaN is tested first.
  // Infinities end at 0 or 1.
  auto unit = [](float x) { return std::isnan(x) ? 0.f : std::clamp(x, 0.f, 1.f); };
  return Vec4{unit(c.x), unit(c.y), unit(c.z), unit(c.w)};
}

bool contains(const std::vector<std::unique_ptr<Paint::Effect>>& list, const Paint::Effect* e) {
  return std::any_of(list.begin(), list.end(), [e](const auto& p) { return p.get() == e; });
}

}

float brushGrey(float v) {
  const double x = std::isnan(v) ? 0.0 : std::clamp(double(v), 0.0, 1.0);
  // Truncation goes toward zero, so the steps lie evenly around 128: 0.25 gives 63.5, cut to 63,
  // hence 65/255, and 0.75 gives -63.5, cut to -63, hence 191/255. The mapping must not be applied
  // twice: its own result 1/255 fed back in gives 2/255.
  return float((128.0 - std::trunc((x - 0.5) * -254.0)) / 255.0);
}

// ---- the panel ----

LayerProperties::LayerProperties() : ListView(Vertical) {
  setMargins(Margin(4, 4, 0, 0));
  // As wide as the fill's channel slots need to show every channel's name whole on one line,
  // beside the scroll bar of a list longer than the dock: any narrower cuts "Displacement".
  int widest = 0;
  // A temporary selector is built for each channel just to be measured.
  for(uint8_t c = 0; c < TextureChannel::Count; ++c)
    widest = std::max(widest, TextureSelection(c).oneLineWidth());
  setMinimumSize(margins().xMargin() + widest + scrollBar().sizeHint().w, 0);
  // The handler reads current when it fires, so it follows every change of delegate and copes with
  // a delivery before the first setEffect. Without a registry there is no connection.
  if(auto* reg = ItemRegistry::instance())
    deliveredConnection = reg->onResultsDelivered.connectScoped([this] {
      if(current != nullptr)
        current->contentDelivered();
    });
}

void LayerProperties::setEffect(Paint::Layer* layer, Paint::Effect* effect) {
  const Kind kind = kindOf(effect);
  // Kind::None is kept out of the reuse path, so it gets a fresh, empty delegate each time.
  if(current != nullptr && kind != Kind::None && current->kind() == kind) {
    // The same layer and effect again is a no-op here; reloading changed values of the shown
    // effect is the job of refresh.
    if(current->layer() != layer || current->effect() != effect) {
      current->show(layer, effect);
      current->updateValues();
    }
  } else {
    Delegate* d = nullptr;
    switch(kind) {
    case Kind::Fill:
      d = new FillDelegate(*this, layer, effect);
      break;
    case Kind::Node:
      d = new NodeDelegate(*this, layer, effect);
      break;
    case Kind::Paint:
      d = new PaintDelegate(*this, layer, effect);
      break;
    case Kind::None:
      d = new Delegate(*this, layer, effect);
      break;
    }
    // Set before the list takes the delegate, so code that runs during the switch and asks for the
    // current delegate already gets the new one.
    current = d;
    implSetDelegate(d);
  }
  // Visibility follows the effect, not its kind: an effect of Kind::None leaves the panel visible
  // without rows, and a null effect hides it.
  setVisible(effect != nullptr);
}

void LayerProperties::refresh(const Paint::PaintMesh* mesh) {
  // Both pointers are looked up in the mesh before updateValues reads through them, because an
  // undo or deletion may have taken the effect or its layer out.
  if(mesh != nullptr && current != nullptr && current->effect() != nullptr &&
     !mesh->addressOf(current->effect()).isNone() && !mesh->addressOfLayer(current->layer()).isNone()) {
    current->updateValues();
    return;
  }
  setEffect(nullptr, nullptr);
}

void LayerProperties::setVertexColors(const std::vector<Vec3>& list) {
  // An unchanged list stops here, so the colour editors are not touched.
  if(list == idColors)
    return;
  idColors = list;
  if(current != nullptr)
    current->vertexColorsChanged();
}

void LayerProperties::setBrush(const BrushSettings& b) {
  // A NaN field never compares equal: the same bits end the broadcast's echo all the same.
  if(b == brushRecord || b.identical(brushRecord))
    return;
  // Stored before the signal goes out: a listener that hands the same record back meets the check
  // above, and the exchange stops. The brush rows are not reloaded from here; they read the record
  // at the next updateValues.
  brushRecord = b;
  onBrushChanged(brushRecord);
}

// ---- blend line ----

LayerProperties::BlendLine::BlendLine() {
  setLayout(Horizontal);
  setSpacing(8);
  setMargins(0);
  setMinimumSize(0, 27);
  setSizeHint(0, 1);
  setSizePolicy(Preferred, Fixed);
  mode = &addWidget(new ComboBox());
  std::vector<std::string> names;
  // Names are added in enum order, so a combo index is the LayerBlend value itself. setValue and
  // value both depend on this.
  for(uint8_t i = 0; i < LayerBlendCount; ++i)
    names.emplace_back(Paint::blendModeName(LayerBlend(i)));
  mode->setItems(names);
  // Wide enough for the longest mode, as a combo box of fixed width.
  mode->setMinimumSize(std::max(100, mode->fittingWidth()), 27);
  mode->setMaximumSize(mode->minSize().w, 27);
  mode->setSizePolicy(Fixed, Fixed);
  opacity = &addWidget(new FloatWidget("Opacity"));
  // Either control reports the whole pair read from both widgets, so a new mode carries the
  // current opacity with it and the other way round.
  mode->onSelectionChanged.connect([this](size_t) { onValueChanged(value(), true); });
  opacity->onEdited.connect([this](float, bool final) { onValueChanged(value(), final); });
}

void LayerProperties::BlendLine::resizeEvent(SizeEvent&) {
  // The opacity's caption and number field whole beside the mode, or the opacity on a line of its own.
  const int  caption = opacity->slider().font().textSize("Opacity").w + 16;
  // With a mode box of 100, a spacing of 8, a caption of 76 and a number field of 50, one line
  // needs 234: a width of 234 stays on one line and 233 stacks.
  const int  oneLine = mode->minSize().w + spacing() + caption + opacity->numberField().minSize().w;
  const bool stacked = w() < oneLine;
  if(stacked == twoLines)
    return;
  // Recorded before the layout and size calls, so a resize event they cause at the same width
  // returns at the check above instead of recursing.
  twoLines = stacked;
  setLayout(stacked ? Vertical : Horizontal);
  // Two rows of 27 and the spacing of 8 make 62.
  const int h = stacked ? 2 * 27 + spacing() : 27;
  setMinimumSize(0, h);
  setSizeHint(0, h);
}

void LayerProperties::BlendLine::setValue(const Paint::Layer::Channel& v) {
  mode->setCurrentIndex(uint8_t(v.blend));
  opacity->setValue(v.opacity);
}

Paint::Layer::Channel LayerProperties::BlendLine::value() const {
  return Paint::Layer::Channel{LayerBlend(mode->currentIndex()), opacity->value()};
}

// ---- the base delegate ----

LayerProperties::Delegate::Delegate(LayerProperties& panel, Paint::Layer* layer, Paint::Effect* effect)
  : panel(panel), shownLayer(layer), shownEffect(effect) {}

void LayerProperties::Delegate::show(Paint::Layer* l, Paint::Effect* e) {
  shownLayer  = l;
  shownEffect = e;
}

Widget* LayerProperties::Delegate::createView(size_t) { return new Widget(); }

void LayerProperties::Delegate::removeView(Widget* w, size_t position) {
  // The pointers are cleared before the base class disposes of the row. forget is virtual, so a
  // derived delegate clears its own pointers in the same call.
  forget(w);
  ListDelegate::removeView(w, position);
}

void LayerProperties::Delegate::forget(Widget* w) {
  if(w == title)
    title = nullptr;
  if(w == blend)
    blend = nullptr;
  if(w == transform)
    transform = nullptr;
}

// Rows are reloaded in place: made again, they would drop a drag in progress and the collapsed
// state of their panels at every delivery of the workers.
void LayerProperties::Delegate::contentDelivered() { updateValues(); }

Widget* LayerProperties::Delegate::update(Widget* w, size_t, Role) {
  // Whichever row the list asks about, all existing rows are reloaded and the widget itself is
  // kept.
  updateValues();
  return w;
}

// Safe to call at any stage of building the rows, as each part checks its own pointer. Derived
// delegates call this first and then load their own rows.
void LayerProperties::Delegate::updateValues() {
  updateTitle();
  updateBlend();
  if(transform == nullptr)
    return;
  if(const auto* fill = dynamic_cast<const Paint::FillEffect*>(shownEffect))
    transform->setValue(fill->transform);
  else if(const auto* node = dynamic_cast<const Paint::NodeMaterialEffect*>(shownEffect))
    transform->setValue(node->transform);
}

Widget* LayerProperties::Delegate::makeTitle() {
  title = new Label();
  title->setMinimumSize(0, 27);
  title->setSizeHint(0, 27);
  updateTitle();
  return title;
}

Widget* LayerProperties::Delegate::makeBlendLine() {
  blend = new BlendLine();
  // The handler reads shownEffect when it fires rather than capturing the effect, so a row kept
  // across show() reports edits for the effect now displayed. The transform row works the same
  // way.
  blend->onValueChanged.connect([this](const Paint::Layer::Channel& v, bool final) {
    if(shownEffect != nullptr)
      panel.onSetEffectBlend(shownEffect, v, final);
  });
  updateBlend();
  return blend;
}

Widget* LayerProperties::Delegate::makeTransform() {
  transform = new UVTransformation();
  transform->onEdited.connect([this](const UvTransform& t, bool final) {
    if(shownEffect != nullptr)
      panel.onSetEffectTransform(shownEffect, t, final);
  });
  // transform is already assigned, so this call fills the new row; the virtual call also reloads
  // the delegate's other rows.
  updateValues();
  return transform;
}

void LayerProperties::Delegate::updateTitle() {
  if(title == nullptr || shownLayer == nullptr || shownEffect == nullptr)
    return;
  char text[128];
  // snprintf cuts a longer title to 127 bytes and always terminates it.
  std::snprintf(text, sizeof(text), "%s - %s", shownLayer->name.c_str(), shownEffect->name().c_str());
  title->setText(text);
}

void LayerProperties::Delegate::updateBlend() {
  if(blend == nullptr)
    return;
  // The line is hidden for the last entry of either list and for an effect found in neither. With
  // effects A and B in that order, A shows its blend line and B does not.
  bool last = true;
  if(shownLayer != nullptr && shownEffect != nullptr) {
    const auto& fx         = shownLayer->effects;
    const auto& masks      = shownLayer->masks;
    const bool  lastEffect = !fx.empty() && fx.back().get() == shownEffect;
    const bool  lastMask   = !masks.empty() && masks.back().get() == shownEffect;
    // The search for membership is needed because an effect missing from both lists is nobody's
    // last entry, yet must also count as one.
    last                   = lastEffect || lastMask || (!contains(fx, shownEffect) && !contains(masks, shownEffect));
  }
  blend->setVisible(!last);
  if(const auto* m = dynamic_cast<const Paint::NodeMaskEffect*>(shownEffect))
    blend->setValue(Paint::Layer::Channel{m->blend, m->opacity});
  else if(const auto* p = dynamic_cast<const Paint::PaintMaskEffect*>(shownEffect))
    blend->setValue(Paint::Layer::Channel{p->blend, p->opacity});
}

// ---- fill ----

Paint::FillEffect* LayerProperties::FillDelegate::fill() const { return dynamic_cast<Paint::FillEffect*>(shownEffect); }

Widget* LayerProperties::FillDelegate::createView(size_t position) {
  if(position == 0)
    return makeTitle();
  if(position == 8)
    return makeTransform();
  if(position > 8)
    return new Widget();
  // Row 0 is the title, so row 3 belongs to channel 2. The slot index set below is the number its
  // signals later bring back as ch.
  const size_t c    = position - 1;
  auto*        slot = new TextureSelection(uint8_t(c));
  slot->setSlotIndex(c);
  slots[c] = slot;
  slot->onValueChanged.connect([this](uint64_t ch, bool final) {
    if(shownEffect != nullptr && ch < slots.size())
      panel.onSetImageSlot(shownEffect, slotRecord(ch), final);
  });
  slot->onColorPreview.connect([this](uint64_t ch, const Vec4& color, int32_t recompose) {
    if(shownEffect == nullptr || ch >= slots.size())
      return;
    // Starts from the slot's current record and replaces just the colour with the one being
    // previewed, so channel and image stay as shown.
    ImageSlot rec = slotRecord(ch);
    rec.color     = color;
    panel.onPreviewImageSlot(shownEffect, rec, recompose != 0);
  });
  // The new state is not taken from the signal: visibilityPass compares the toggles with the fill
  // and reports the differences.
  slot->onEnabledChanged.connect([this](bool) { visibilityPass(); });
  slot->onNormalFormatChanged.connect([this](int32_t format) {
    if(shownEffect != nullptr)
      panel.onSetNormalMapFormat(shownEffect, format);
  });
  updateSlot(c);
  return slot;
}

// The channel must be in range and its slot must exist, as neither is checked here. The callers
// check the range, and the index comes from the slot that is signalling.
LayerProperties::ImageSlot LayerProperties::FillDelegate::slotRecord(size_t channel) const {
  const TextureSelection& s = *slots[channel];
  return ImageSlot{channel, s.texture(), s.color()};
}

void LayerProperties::FillDelegate::forget(Widget* w) {
  Delegate::forget(w);
  for(auto& s : slots)
    if(s == w)
      s = nullptr;
}

void LayerProperties::FillDelegate::updateValues() {
  Delegate::updateValues();
  for(size_t c = 0; c < slots.size(); ++c)
    updateSlot(c);
}

void LayerProperties::FillDelegate::updateSlot(size_t c) {
  const Paint::FillEffect* f = fill();
  TextureSelection*        s = slots[c];
  if(f == nullptr || s == nullptr)
    return;
  // A channel shows either its image or its colour; useImage decides, and the other value stays in
  // the fill unread.
  if(f->useImage[c] != 0)
    s->setTexture(f->image[c]);
  else
    s->setColor(f->color[c]);
  s->setEnabled(f->hide[c] == 0);
  s->setNormalFormat(f->directXNormals);
}

void LayerProperties::FillDelegate::visibilityPass() {
  const Paint::FillEffect* f = fill();
  if(f == nullptr)
    return;
  // A mismatch means the toggle asks for the opposite of the fill's state, so the current hide
  // flag doubles as the new visibility: hide 1 with the toggle on sends true, hide 0 with the
  // toggle off sends false.
  for(size_t c = 0; c < slots.size(); ++c)
    if(slots[c] != nullptr && slots[c]->isEnabled() != (f->hide[c] == 0))
      panel.onSetImageSlotVisible(shownEffect, c, f->hide[c] != 0);
}

// ---- node effects ----

LayerProperties::NodeDelegate::NodeDelegate(LayerProperties& panel, Paint::Layer* layer, Paint::Effect* effect)
  : Delegate(panel, layer, effect) {
  // Fills args before the list asks for size(). Inside a constructor the call resolves to this
  // class's own version.
  updateValues();
}

void LayerProperties::NodeDelegate::updateValues() {
  Delegate::updateValues();
  const auto* node = dynamic_cast<const Paint::NodeEffect*>(shownEffect);
  if(node == nullptr)
    return;
  std::vector<Designer::Argument> compiled;
  bool                            available = false;
  node->material.visit<Designer::MaterialBytecode>([&](const Designer::MaterialBytecode& code) {
    compiled  = code.arguments;
    available = true;
  });
  // Until the graph has compiled bytecode the rows stay as they are; contentDelivered comes back
  // here when results arrive.
  if(!available)
    return;
  // Only the number and the types of the arguments decide whether rows must be rebuilt. Arguments
  // with other ids but the same types keep their editors and just get new values.
  bool reshaped = compiled.size() != args.size();
  for(size_t i = 0; !reshaped && i < compiled.size(); ++i)
    reshaped = compiled[i].type != args[i].type;
  args = std::move(compiled);
  // Kept as long as args, because both are indexed by the same row number; added entries stay null
  // until createView fills them.
  editors.resize(args.size(), nullptr);
  if(reshaped) {
    // The list must ask for its rows again, since size() and the editor types may have changed.
    // createView then loads the values, so the loop below is not needed.
    onInvalidateView();
    return;
  }
  for(size_t i = 0; i < args.size(); ++i)
    if(editors[i] != nullptr)
      editors[i]->setValue(node->argument(args[i].uniqId));
}

Widget* LayerProperties::NodeDelegate::createView(size_t position) {
  const size_t n = args.size();
  if(position == 0)
    return makeTitle();
  if(position == 1)
    return makeBlendLine();
  // With three arguments, rows 2 to 4 are editors and row 5 is the transform or an empty widget,
  // which makes the six rows size() reports.
  if(position < 2 + n) {
    const size_t              i    = position - 2;
    const Designer::Argument& arg  = args[i];
    const auto*               node = dynamic_cast<const Paint::NodeEffect*>(shownEffect);
    const Variant             v    = node != nullptr ? node->argument(arg.uniqId) : Variant();
    ParameterWidget*          w    = ParameterWidget::createForArgument(arg, panel.vertexColors(), v, i);
    editors[i]                     = w;
    w->onChanged.connect([this](uint64_t at, const Variant& value, bool final) {
      // The id is looked up in args at the time of the edit, so an editor reused for another
      // effect addresses that effect's argument. The range check covers a list that has shrunk
      // meanwhile.
      if(shownEffect == nullptr || at >= args.size())
        return;
      panel.onSetEffectArg(shownEffect, value, int32_t(args[at].uniqId), final);
    });
    return w;
  }
  if(position == 2 + n && dynamic_cast<const Paint::NodeMaterialEffect*>(shownEffect) != nullptr)
    return makeTransform();
  return new Widget();
}

void LayerProperties::NodeDelegate::forget(Widget* w) {
  Delegate::forget(w);
  for(auto& e : editors)
    if(e == w)
      e = nullptr;
}

void LayerProperties::NodeDelegate::vertexColorsChanged() {
  for(ParameterWidget* e : editors)
    if(e != nullptr)
      e->setIdColors(panel.vertexColors());
}

// ---- painted effects ----

void LayerProperties::PaintDelegate::edit(const std::function<void(BrushSettings&)>& change) {
  if(filling)
    return;
  // Works on a copy because setBrush compares it with the held record; changing the record in
  // place would make every edit look like no change.
  BrushSettings next = panel.brushRecord;
  change(next);
  panel.setBrush(next);
}

Widget* LayerProperties::PaintDelegate::createView(size_t position) {
  switch(position) {
  case 0:
    return makeTitle();
  case 1:
    return makeBlendLine();
  case 2: {
    shape = new BrushShapeWidget();
    shape->onAlphaChanged.connect([this](const Pixmap& image) {
      // Id 0 stands for no alpha image. Any other image goes through addImage, which the editor
      // must have installed by then.
      const uint32_t id = image.isEmpty() ? 0u : panel.addImage(image);
      edit([id](BrushSettings& b) { b.brushImage = id; });
    });
    shape->onDirectionalChanged.connect(
        [this](bool on) { edit([on](BrushSettings& b) { b.directional = on ? 1 : 0; }); });
    shape->onHardnessChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.hardness = v; }); });
    // shape is assigned by now, so this loads the brush into the new panel. The cases below do the
    // same after their own assignment.
    updateValues();
    return shape;
  }
  case 3: {
    props = new BrushPropsWidget();
    props->onSizeChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.size = v; }); });
    props->onAngleChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.angle = v; }); });
    props->onSpacingChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.spacing = v; }); });
    // The panel works in percent and the record in fractions: 35 is stored as 0.35. Opacity and
    // the jitters are scaled likewise; size, angle, spacing and hardness are passed as they are.
    props->onFlowChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.flow = v / 100.f; }); });
    props->onOpacityChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.opacity = v / 100.f; }); });
    updateValues();
    return props;
  }
  case 4: {
    jitter = new JitterPropsWidget();
    jitter->onSizeJitterChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.sizeJitter = v / 100.f; }); });
    jitter->onAngleJitterChanged.connect(
        [this](float v) { edit([v](BrushSettings& b) { b.angleJitter = v / 100.f; }); });
    jitter->onFlowJitterChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.flowJitter = v / 100.f; }); });
    updateValues();
    return jitter;
  }
  case 5: {
    colors = new ColorSetWidget();
    for(size_t c : TextureChannel::Paintable) {
      colors->onColorChanged[c].connect([this, c](const Vec4& v) {
        // Albedo keeps its four components. The other channels are greyscale: x alone is converted
        // and copied to all four, w included.
        const Vec4 stored = c == TextureChannel::Albedo
                                ? brushColor(v)
                                : Vec4{brushGrey(v.x), brushGrey(v.x), brushGrey(v.x), brushGrey(v.x)};
        edit([c, stored](BrushSettings& b) { b.colors[c] = stored; });
      });
      colors->onEnabledChanged[c].connect(
          [this, c](bool on) { edit([c, on](BrushSettings& b) { b.enables[c] = on ? 1 : 0; }); });
    }
    updateValues();
    return colors;
  }
  case 6: {
    mask = new MaskPropWidget();
    mask->onValueChanged.connect([this](float v) { edit([v](BrushSettings& b) { b.maskValue = v; }); });
    updateValues();
    return mask;
  }
  default:
    return new Widget();
  }
}

void LayerProperties::PaintDelegate::forget(Widget* w) {
  Delegate::forget(w);
  if(w == shape)
    shape = nullptr;
  if(w == props)
    props = nullptr;
  if(w == jitter)
    jitter = nullptr;
  if(w == colors)
    colors = nullptr;
  if(w == mask)
    mask = nullptr;
}

void LayerProperties::PaintDelegate::updateValues() {
  Delegate::updateValues();
  const BrushSettings& b = panel.brushRecord;
  // While this is set, edit ignores what the panels signal. Otherwise a setter that signals would
  // write values back in the middle of a reload, and greys would drift, as 1/255 becomes 2/255 on
  // a second pass through brushGrey.
  filling                = true;
  if(shape != nullptr) {
    // Id 0, or no lookup installed, shows an empty texture.
    shape->setAlpha(b.brushImage != 0 && panel.imageTexture ? panel.imageTexture(b.brushImage) : Texture2d());
    shape->setDirectional(b.directional != 0);
    shape->setHardness(b.hardness);
  }
  if(props != nullptr) {
    props->setSize(b.size);
    props->setAngle(b.angle);
    props->setSpacing(b.spacing);
    props->setFlow(b.flow * 100.f);
    props->setOpacity(b.opacity * 100.f);
  }
  if(jitter != nullptr) {
    jitter->setSizeJitter(b.sizeJitter * 100.f);
    jitter->setAngleJitter(b.angleJitter * 100.f);
    jitter->setFlowJitter(b.flowJitter * 100.f);
  }
  if(colors != nullptr) {
    // The colour and mask rows exist for every painted effect and are shown or hidden by its type,
    // so size() stays fixed and the rows survive a switch between a painted material and a painted
    // mask.
    colors->setVisible(shownEffect != nullptr && shownEffect->typeId() == Paint::Effect::PaintMaterial);
    for(size_t c : TextureChannel::Paintable) {
      colors->setChannelColor(c, b.colors[c]);
      colors->setChannelEnabled(c, b.enables[c] != 0);
    }
  }
  if(mask != nullptr) {
    mask->setVisible(shownEffect != nullptr && shownEffect->typeId() == Paint::Effect::PaintMask);
    mask->setValue(b.maskValue);
  }
  filling = false;
}
