#pragma once

#include "app/foundation/vec.h"
#include "platform/core/signal.h"
#include "platform/gfx/texture2d.h"
#include "platform/ui/widget.h"

#include <string_view>

class VecWidget;

// An RGB colour edited on a hue/saturation wheel and in three number fields. Only user edits
// are reported.
class ColorWidget : public Tempest::Widget {
  public:
    class ClrCycle : public Tempest::Widget {
      public:
        ClrCycle();
        ~ClrCycle() override;

        float                     hue() const { return hueV; }
        float                     saturation() const { return satV; }
        float                     value() const { return valV; }
        bool                      hasWheel() const { return !wheel.isEmpty(); }
        const Tempest::Texture2d& texture() const { return wheel; }
        // The indicator's pixel for the current hue and saturation.
        Tempest::Point indicator() const;

        Tempest::Signal<void(const Vec4&, bool)> onEdited;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void resizeEvent(Tempest::SizeEvent& e) override;
        void mouseDownEvent(Tempest::MouseEvent& e) override { onPointer(e); }
        void mouseUpEvent(Tempest::MouseEvent& e) override { onPointer(e); }
        void mouseDragEvent(Tempest::MouseEvent& e) override { onPointer(e); }

      private:
        void rebuildWheel();
        void onPointer(Tempest::MouseEvent& e);

        Tempest::Texture2d wheel;
        float              hueV = 0, satV = 0, valV = 0;

        friend class ColorWidget;
    };

    explicit ColorWidget(std::string_view caption);
    ~ColorWidget() override;

    void setValue(const Vec3& c);
    Vec3 value() const;

    ClrCycle&  wheel() const { return *cycle; }
    VecWidget& fields() const { return *vec; }

    Tempest::Signal<void(const Vec4&, bool)> onValueChanged;
    Tempest::Signal<void()>                  onResize;

    // Whether the wheel stands above the fields (a panel too narrow for both side by side).
    bool isStacked() const { return stacked; }

  protected:
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    class WheelAndFields;

    // What the header's swatch and arrow take beside its caption.
    static constexpr int HeaderIcons = 48;
    // What a component's number field takes beside its caption, with the gaps.
    static constexpr int CaptionRoom = 64;

    void onColorEdited(const Vec4& c, bool final);
    void setWheelColor(float r, float g, float b);
    void relayout();
    // The narrowest the fields get without cutting a caption.
    int fieldsMinimum() const;

    ClrCycle*     cycle = nullptr;
    VecWidget*    vec   = nullptr;
    Tempest::Size fieldsSize;
    bool          stacked = false;
};

namespace Tempest {
class Pixmap;
}
// The RGBA8 picture of a colour wheel of w x h pixels: hue around, saturation outwards, value 1,
// transparent outside the disc. Both sides must be at least 2.
Tempest::Pixmap colorWheelPixmap(int w, int h);
