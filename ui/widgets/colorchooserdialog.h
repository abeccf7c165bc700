#pragma once

#include "app/foundation/vec.h"
#include "platform/core/signal.h"
#include "platform/gfx/texture2d.h"
#include "platform/ui/color.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/popupdialog.h"

#include <array>

namespace Tempest {
class Button;
class CheckBox;
}

// The modal colour chooser: a saturation/value square, a hue strip, RGB and HSV fields with a
// "Normalized" switch (0..1 floats or 0..255 integers), and "Cancel" and "OK". The alpha of the
// colour is only ever set through setColor; the user's edits carry it unchanged.
class ColorChooserDialog : public PopupDialog {
  public:
    class NrmFloatWidget : public FloatWidget {
      public:
        using FloatWidget::FloatWidget;
    };

    // A pickable picture: presses and drags pick alike.
    class PickArea : public Tempest::Widget {
      protected:
        void         mouseDownEvent(Tempest::MouseEvent& e) override { pick(e); }
        void         mouseDragEvent(Tempest::MouseEvent& e) override { pick(e); }
        virtual void pick(const Tempest::MouseEvent& e) = 0;
    };

    // The saturation (x) and value (y, upwards) square of the current hue.
    class ColorQuad : public PickArea {
      public:
        ColorQuad();

        // Shows the hue and moves the pick point, without a signal.
        void                  setHsv(float h, float s, float v);
        float                 saturation() const { return sat; }
        float                 value() const { return val; }
        const Tempest::Color& baseColor() const { return base; }
        // The pick point as painted, in the square's pixels.
        Tempest::Point pickPoint() const;

        Tempest::Signal<void(const Vec2&)> onChanged;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void pick(const Tempest::MouseEvent& e) override;

      private:
        Tempest::Texture2d whiteRamp;
        Tempest::Texture2d blackRamp;
        float              sat = 0;
        float              val = 0;
        Tempest::Color     base{1.f, 0.f, 0.f, 1.f};
    };

    // The vertical hue strip: hue 1 at the top, 0 at the bottom.
    class Hue : public PickArea {
      public:
        Hue();

        void  setHue(float h);
        float hue() const { return hueValue; }
        // The top row of the marker bar.
        int barY() const;

        Tempest::Signal<void(float)> onChanged;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void pick(const Tempest::MouseEvent& e) override;

      private:
        Tempest::Texture2d texture;
        float              hueValue = 0;
    };

    ColorChooserDialog();
    ColorChooserDialog(const Vec4& color, Tempest::Widget* owner);
    ~ColorChooserDialog() override;

    void        setColor(const Vec4& c);
    const Vec4& color() const { return current; }
    // (v, v, v, 1) with v the HSV value of the current colour.
    Vec4 grayValue() const;
    bool accepted() const { return wasAccepted; }
    void setHsv(float h, float s, float v);

    // Every change of the colour, programmatic or by the user.
    Tempest::Signal<void(const Vec4&)> onColorChanged;

    // For the owner's tests and the gallery: the parts of the dialog.
    NrmFloatWidget&    rgbField(int i) const { return *rgbFields[i]; }
    NrmFloatWidget&    hsvField(int i) const { return *hsvFields[i]; }
    ColorQuad&         colorQuad() const { return *quad; }
    Hue&               hueStrip() const { return *hue; }
    Tempest::CheckBox& normalizedBox() const { return *normalizedCheck; }
    Tempest::Button&   okButton() const { return *ok; }
    Tempest::Button&   cancelButton() const { return *cancel; }
    bool               isNormalized() const { return normalized; }
    // What the "Normalized" box does when the user switches it.
    void setNormalized(bool b);

  protected:
    // Tab and Shift+Tab move between the fields; Return accepts.
    void keyDownEvent(Tempest::KeyEvent& e) override;

  private:
    void build();
    // The RGB then the HSV fields, in the order they are shown.
    std::array<NrmFloatWidget*, 6> fields() const;
    void                           acceptColor();
    // Field mapping: a 0..1 component shown in the field's range and read back.
    void  show(NrmFloatWidget& f, double x) const;
    float read(const NrmFloatWidget& f) const;
    // From the HSV step of setColor on: fields, strip and square from the RGB of `current`.
    void refreshFromRgb();
    void onRgbEdited(bool final);
    void onHsvEdited(bool final);
    void onHuePicked(float h);
    void onQuadPicked(const Vec2& sv);

    Vec4               current{0, 0, 0, 0};
    bool               normalized      = true;
    NrmFloatWidget*    rgbFields[3]    = {};
    NrmFloatWidget*    hsvFields[3]    = {};
    Hue*               hue             = nullptr;
    ColorQuad*         quad            = nullptr;
    Tempest::CheckBox* normalizedCheck = nullptr;
    Tempest::Button*   ok              = nullptr;
    Tempest::Button*   cancel          = nullptr;
    bool               wasAccepted     = false;
};
