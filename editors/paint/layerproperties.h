#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "designer/argument.h"
#include "paint/brushsettings.h"
#include "paint/layer.h"
#include "paint/uvtransform.h"
#include "platform/core/signal.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"
#include "platform/ui/listview.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Paint {
class Effect;
class FillEffect;
class PaintMesh;
}
namespace Tempest {
class ComboBox;
class Label;
}
class BrushPropsWidget;
class BrushShapeWidget;
class ColorSetWidget;
class FloatWidget;
class JitterPropsWidget;
class MaskPropWidget;
class ParameterWidget;
class TextureSelection;
class UVTransformation;

// The "Properties" panel of the paint-mesh editor: the editable properties of the selected
// effect, as rows of a list whose delegate follows the effect's type. A fill shows its seven
// channel slots and its UV transform; a node material or smart mask its blend, one editor per
// graph argument and (materials) the UV transform; a painted effect its blend and the brush.
// The panel never changes the document: every edit leaves as a signal carrying the effect shown
// and the new value, and the editor turns it into an undo step.
class LayerProperties : public Tempest::ListView {
  public:
    class Delegate;
    class FillDelegate;
    class NodeDelegate;
    class PaintDelegate;
    class BlendLine;

    // One channel of a fill.
    struct ImageSlot {
        uint64_t    channel = 0;
        ProjectItem image;
        Vec4        color;
    };

    LayerProperties();

    // Shows an effect of a layer (both null: nothing). A delegate of the same kind keeps its
    // rows and reloads their values; another kind replaces the rows.
    void setEffect(Paint::Layer* layer, Paint::Effect* effect);
    // Reloads the values from the document, or clears the panel when the shown effect or its
    // layer is no longer in it.
    void refresh(const Paint::PaintMesh* mesh);
    // The distinct vertex colours of the shown texture set, for colour-ID arguments.
    void                     setVertexColors(const std::vector<Vec3>& list);
    const std::vector<Vec3>& vertexColors() const { return idColors; }
    // Takes the record unless it equals the one held; then reports it.
    void                 setBrush(const BrushSettings& b);
    const BrushSettings& brush() const { return brushRecord; }

    Delegate* currentDelegate() const { return current; }

    // Installed by the editor: registers a brush alpha image (0 for an empty one), and finds
    // the texture of an image id.
    std::function<uint32_t(const Tempest::Pixmap&)> addImage;
    std::function<Tempest::Texture2d(uint32_t)>     imageTexture;

    Tempest::Signal<void(Paint::Effect*, const ImageSlot&, bool)>             onSetImageSlot;
    Tempest::Signal<void(Paint::Effect*, const ImageSlot&, bool)>             onPreviewImageSlot;
    Tempest::Signal<void(Paint::Effect*, uint64_t, bool)>                     onSetImageSlotVisible;
    Tempest::Signal<void(Paint::Effect*, const UvTransform&, bool)>           onSetEffectTransform;
    Tempest::Signal<void(Paint::Effect*, int32_t)>                            onSetNormalMapFormat;
    Tempest::Signal<void(Paint::Effect*, const Paint::Layer::Channel&, bool)> onSetEffectBlend;
    Tempest::Signal<void(Paint::Effect*, const Variant&, int32_t, bool)>      onSetEffectArg;
    Tempest::Signal<void(const BrushSettings&)>                               onBrushChanged;

  private:
    BrushSettings     brushRecord;
    Delegate*         current = nullptr;
    std::vector<Vec3> idColors;
    // Last, so that it ends before the rest of the panel goes.
    Tempest::ScopedConnection deliveredConnection;
};

// The mode of a mask's blend in a combo of the ten blend names, and its opacity.
class LayerProperties::BlendLine : public Tempest::Widget {
  public:
    BlendLine();

    // Shows a record without reporting it.
    void                  setValue(const Paint::Layer::Channel& v);
    Paint::Layer::Channel value() const;

    Tempest::ComboBox& modeBox() const { return *mode; }
    FloatWidget&       opacityField() const { return *opacity; }

    // A mode chosen (final) or an opacity edit with its own final flag.
    Tempest::Signal<void(const Paint::Layer::Channel&, bool)> onValueChanged;

  protected:
    // Mode and opacity side by side where the line holds both whole, else the opacity under the
    // mode.
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    Tempest::ComboBox* mode     = nullptr;
    FloatWidget*       opacity  = nullptr;
    bool               twoLines = false;
};

// No effect, a folder or an effect without properties: no rows. The base of the others, with
// the title and blend rows they share.
class LayerProperties::Delegate : public Tempest::ListDelegate {
  public:
    enum class Kind : uint8_t { None, Fill, Node, Paint };

    Delegate(LayerProperties& panel, Paint::Layer* layer, Paint::Effect* effect);

    virtual Kind kind() const { return Kind::None; }
    size_t       size() const override { return 0; }
    using ListDelegate::createView;
    Tempest::Widget* createView(size_t position) override;
    void             removeView(Tempest::Widget* w, size_t position) override;
    Tempest::Widget* update(Tempest::Widget* w, size_t position, Role role) override;

    // Results of the workers arrived (a graph compiled).
    virtual void contentDelivered();
    // Reloads every row from the layer and effect.
    virtual void updateValues();
    virtual void vertexColorsChanged() {}

    Paint::Layer*  layer() const { return shownLayer; }
    Paint::Effect* effect() const { return shownEffect; }
    void           show(Paint::Layer* l, Paint::Effect* e);

    // Null until their rows exist.
    Tempest::Label*   titleLabel() const { return title; }
    BlendLine*        blendLine() const { return blend; }
    UVTransformation* transformRow() const { return transform; }

  protected:
    Tempest::Widget* makeTitle();
    Tempest::Widget* makeBlendLine();
    Tempest::Widget* makeTransform();
    void             updateTitle();
    void             updateBlend();
    // A row of this delegate is going away.
    virtual void forget(Tempest::Widget* w);

    LayerProperties&  panel;
    Paint::Layer*     shownLayer  = nullptr;
    Paint::Effect*    shownEffect = nullptr;
    Tempest::Label*   title       = nullptr;
    BlendLine*        blend       = nullptr;
    UVTransformation* transform   = nullptr;
};

// A fill: title, the seven channel slots and the UV transform.
class LayerProperties::FillDelegate : public Delegate {
  public:
    using Delegate::Delegate;

    Kind   kind() const override { return Kind::Fill; }
    size_t size() const override { return 9; }
    using Delegate::createView;
    Tempest::Widget* createView(size_t position) override;
    void             updateValues() override;

    TextureSelection* slot(size_t channel) const { return channel < slots.size() ? slots[channel] : nullptr; }

  protected:
    void forget(Tempest::Widget* w) override;

  private:
    Paint::FillEffect* fill() const;
    void               updateSlot(size_t channel);
    // Reports every channel whose toggle no longer matches the fill.
    void      visibilityPass();
    ImageSlot slotRecord(size_t channel) const;

    std::array<TextureSelection*, TextureChannel::Count> slots{};
};

// A node material or smart mask: title, blend, one editor per argument of the compiled graph,
// and the UV transform (materials) or an empty row (masks).
class LayerProperties::NodeDelegate : public Delegate {
  public:
    NodeDelegate(LayerProperties& panel, Paint::Layer* layer, Paint::Effect* effect);

    Kind   kind() const override { return Kind::Node; }
    size_t size() const override { return args.size() + 3; }
    using Delegate::createView;
    Tempest::Widget* createView(size_t position) override;
    void             contentDelivered() override { updateValues(); }
    void             updateValues() override;
    void             vertexColorsChanged() override;

    const std::vector<Designer::Argument>& arguments() const { return args; }
    ParameterWidget*                       editor(size_t i) const { return i < editors.size() ? editors[i] : nullptr; }

  protected:
    void forget(Tempest::Widget* w) override;

  private:
    std::vector<Designer::Argument> args;
    std::vector<ParameterWidget*>   editors;
};

// A painted mask or material: title, blend and the five brush panels.
class LayerProperties::PaintDelegate : public Delegate {
  public:
    using Delegate::Delegate;

    Kind   kind() const override { return Kind::Paint; }
    size_t size() const override { return 7; }
    using Delegate::createView;
    Tempest::Widget* createView(size_t position) override;
    void             updateValues() override;

    BrushShapeWidget*  shapePanel() const { return shape; }
    BrushPropsWidget*  propsPanel() const { return props; }
    JitterPropsWidget* jitterPanel() const { return jitter; }
    ColorSetWidget*    colorPanel() const { return colors; }
    MaskPropWidget*    maskPanel() const { return mask; }

  protected:
    void forget(Tempest::Widget* w) override;

  private:
    // Panel signals change the brush, except while the panels are being filled from it.
    void edit(const std::function<void(BrushSettings&)>& change);

    BrushShapeWidget*  shape   = nullptr;
    BrushPropsWidget*  props   = nullptr;
    JitterPropsWidget* jitter  = nullptr;
    ColorSetWidget*    colors  = nullptr;
    MaskPropWidget*    mask    = nullptr;
    bool               filling = false;
};

// The grey a brush paints into Metallic, Roughness or Displacement for a chosen value v:
// (128 - trunc((v - 0.5) * -254)) / 255, so 0 gives 1/255, 0.5 gives 128/255 and 1 gives 1.
// v is taken within 0..1; NaN counts as 0.
float brushGrey(float v);
