#pragma once

#include "platform/core/signal.h"
#include "platform/ui/label.h"

#include <utility>

// A label drawn as a horizontal bar filled up to the value, set by pressing and dragging along
// it. Values are quantised to hundredths over ranges wider than 1 and to thousandths otherwise;
// an integer slider keeps whole numbers inside its range.
class Slider : public Tempest::Label {
  public:
    Slider();

    // The one setter: clamps (when clamping), rounds (when integer), quantises, and reports a
    // change, or any call with force. user marks an edit of the user's (onEdited, with force as
    // its final flag).
    void  setPosition(float x, bool force, bool user);
    void  setValue(float x) { setPosition(x, true, false); }
    float value() const { return val; }

    void                    setRange(float a, float b);
    std::pair<float, float> range() const { return {minimum, maximum}; }
    void                    setFloatingPoint(bool f);
    bool                    isFloatingPoint() const { return !integer; }
    void                    setClamp(bool c);
    bool                    isClamped() const { return clamp; }

    Tempest::Signal<void(double)>       onValueChanged;
    Tempest::Signal<void(double, bool)> onEdited;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;

  private:
    void setFromPointer(const Tempest::MouseEvent& e);

    bool  clamp   = false;
    bool  integer = false;
    float minimum = 0.f;
    float maximum = 1.f;
    float val     = 0.f;
};
