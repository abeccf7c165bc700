#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"
#include "ui/widgets/numberedit.h"

#include <cstdint>
#include <string_view>
#include <utility>

class Slider;

// The editor of one number in parameter and settings panels: a slider that shows the caption,
// with a number field beside it, both showing one value. Typing and dragging report
// (value, false) while the edit goes on and (value, true) when it ends.
class FloatWidget : public Tempest::Widget {
  public:
    // The number field: drawn flat, without a frame.
    class Num : public NumberEdit {
      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
    };

    explicit FloatWidget(std::string_view caption);

    // Reports the value only (no edit) when it changes.
    void  setValue(float v);
    float value() const;

    void                    setRange(float a, float b);
    std::pair<float, float> range() const;
    void                    setFloatingPoint(bool f);
    bool                    isFloatingPoint() const;
    void                    setPrecision(uint8_t digits);
    void                    setCaption(std::string_view text);
    void                    setUndoRedoEnabled(bool e);

    Slider& slider() const { return *sld; }
    Num&    numberField() const { return *num; }

    Tempest::Signal<void(float)>       onValueChanged;
    Tempest::Signal<void(float, bool)> onEdited;

  private:
    // A user's edit in the number field or (bySlider) on the slider.
    void edited(double x, bool final, bool bySlider);

    Slider* sld = nullptr;
    Num*    num = nullptr;
    float   val = 0.f;
};
