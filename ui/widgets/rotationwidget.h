#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <string_view>

class NumberEdit;

// An angle shown in a number field and on a dial. Values are in degrees, or in turns
// (1 = 360 degrees) once normalized; the dial always holds degrees in [0, 360).
class RotationWidget : public Tempest::Widget {
  public:
    // The dial: 0 degrees to the right, counter-clockwise positive on screen.
    class Ctrl : public Tempest::Widget {
      public:
        explicit Ctrl(RotationWidget& owner);

        float angle() const { return degrees; }

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void mouseDownEvent(Tempest::MouseEvent& e) override;
        void mouseUpEvent(Tempest::MouseEvent& e) override;
        void mouseDragEvent(Tempest::MouseEvent& e) override;

      private:
        void pointTo(int x, int y);

        RotationWidget& owner;
        // -1 so that the first assignment always applies.
        float degrees = -1;

        friend class RotationWidget;
    };

    explicit RotationWidget(std::string_view caption);
    ~RotationWidget() override;

    void  setValue(float v);
    float value() const;
    void  setNormalized(bool n) { normalized = n; }
    bool  isNormalized() const { return normalized; }

    NumberEdit& field() const { return *number; }
    Ctrl&       dial() const { return *ctrl; }

    Tempest::Signal<void(float)>       onValueChanged;
    Tempest::Signal<void(float, bool)> onEdited;

    // x wrapped into [0, 360); false for a value that is not finite, which is ignored.
    static bool wrapDegrees(double& x);

  private:
    void  setAngle(float x);
    void  onNumberEdited(double v, bool final);
    float reported(float degrees) const { return normalized ? degrees / 360.f : degrees; }

    Ctrl*       ctrl       = nullptr;
    NumberEdit* number     = nullptr;
    bool        normalized = false;
};
