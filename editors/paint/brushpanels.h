#pragma once

#include "app/foundation/texturechannel.h"
#include "app/foundation/vec.h"
#include "platform/core/signal.h"
#include "platform/gfx/attachment.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"
#include "platform/ui/button.h"

#include <array>
#include <string_view>

namespace Tempest {
class CheckBox;
}
class ColorSelection;
class FloatWidget;
class WidgetHeader;

// The collapsible panels of the paint tool's settings. Each is a header over a column of
// controls; collapsing the header hides the controls and shrinks the panel to the header. The
// panels hold nothing but what their controls show: the layer properties fill them from the
// brush record and turn their signals into changes of it.
class BrushPanel : public Tempest::Widget {
  public:
    WidgetHeader&    header() const { return *head; }
    Tempest::Widget& content() const { return *body; }

    // The panel's size hint changed (collapsed or expanded).
    Tempest::Signal<void()> onLayoutChanged;

  protected:
    explicit BrushPanel(std::string_view title);
    // Sizes the content to its controls and the panel to header and content; after the controls
    // are added.
    void finishLayout();
    // A number control in the content column.
    FloatWidget& addField(std::string_view caption, float min, float max);
    // The header as high as the lines its caption takes at the panel's width.
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    void toggled();

    WidgetHeader*    head = nullptr;
    Tempest::Widget* body = nullptr;
};

// "Brush shape": the alpha image, the directional switch and the hardness.
class BrushShapeWidget : public BrushPanel {
  public:
    // The 48-pixel button that shows the alpha image and imports another one.
    class Alpha : public Tempest::Button {
      public:
        Alpha();
        // Takes a copy of the texture; an empty one clears the button.
        void                       setTexture(const Tempest::Texture2d& t);
        const Tempest::Attachment& texture() const { return copy; }

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        Tempest::Attachment copy;
    };

    BrushShapeWidget();

    void setAlpha(const Tempest::Texture2d& t);
    void setDirectional(bool d);
    // Shows the hardness without reporting it.
    void setHardness(float v);

    Alpha&             alphaButton() const { return *alpha; }
    Tempest::CheckBox& directionalBox() const { return *directional; }
    FloatWidget&       hardnessField() const { return *hardness; }

    // The image chosen ("import") or an empty one ("clear").
    Tempest::Signal<void(const Tempest::Pixmap&)> onAlphaChanged;
    Tempest::Signal<void(bool)>                   onDirectionalChanged;
    Tempest::Signal<void(float)>                  onHardnessChanged;

  private:
    void importAlpha();
    void clearAlpha();

    Alpha*             alpha       = nullptr;
    Tempest::CheckBox* directional = nullptr;
    FloatWidget*       hardness    = nullptr;
};

// "Brush settings": size, angle in degrees, spacing, and flow and opacity in percent.
class BrushPropsWidget : public BrushPanel {
  public:
    BrushPropsWidget();

    void setSize(float v);
    void setAngle(float v);
    void setSpacing(float v);
    void setFlow(float v);
    void setOpacity(float v);

    FloatWidget& sizeField() const { return *size; }
    FloatWidget& angleField() const { return *angle; }
    FloatWidget& spacingField() const { return *spacing; }
    FloatWidget& flowField() const { return *flow; }
    FloatWidget& opacityField() const { return *opacity; }

    Tempest::Signal<void(float)> onSizeChanged;
    Tempest::Signal<void(float)> onAngleChanged;
    Tempest::Signal<void(float)> onSpacingChanged;
    Tempest::Signal<void(float)> onFlowChanged;
    Tempest::Signal<void(float)> onOpacityChanged;

  private:
    FloatWidget* size    = nullptr;
    FloatWidget* angle   = nullptr;
    FloatWidget* spacing = nullptr;
    FloatWidget* flow    = nullptr;
    FloatWidget* opacity = nullptr;
};

// "Brush jitter", in percent.
class JitterPropsWidget : public BrushPanel {
  public:
    JitterPropsWidget();

    void setSizeJitter(float v);
    void setAngleJitter(float v);
    void setFlowJitter(float v);

    FloatWidget& sizeJitterField() const { return *sizeJitter; }
    FloatWidget& angleJitterField() const { return *angleJitter; }
    FloatWidget& flowJitterField() const { return *flowJitter; }

    Tempest::Signal<void(float)> onSizeJitterChanged;
    Tempest::Signal<void(float)> onAngleJitterChanged;
    Tempest::Signal<void(float)> onFlowJitterChanged;

  private:
    FloatWidget* sizeJitter  = nullptr;
    FloatWidget* angleJitter = nullptr;
    FloatWidget* flowJitter  = nullptr;
};

// "Set colors": the values a brush paints into Albedo (a colour) and into Metallic, Roughness
// and Displacement (numbers). Indexed by material channel; the other channels have no control.
class ColorSetWidget : public BrushPanel {
  public:
    static constexpr size_t ChannelCount = TextureChannel::Count;

    ColorSetWidget();

    void setChannelColor(size_t channel, const Vec4& c);
    void setChannelEnabled(size_t channel, bool e);

    // Null for a channel without a control.
    ColorSelection* selection(size_t channel) const { return channel < ChannelCount ? rows[channel] : nullptr; }

    std::array<Tempest::Signal<void(const Vec4&)>, ChannelCount> onColorChanged;
    std::array<Tempest::Signal<void(bool)>, ChannelCount>        onEnabledChanged;

  private:
    std::array<ColorSelection*, ChannelCount> rows{};
};

// "Mask properties": the grey value painted into a mask, also shown as the header's swatch.
class MaskPropWidget : public BrushPanel {
  public:
    MaskPropWidget();

    void         setValue(float v);
    FloatWidget& valueField() const { return *value; }

    Tempest::Signal<void(float)> onValueChanged;

  private:
    FloatWidget* value = nullptr;
};
