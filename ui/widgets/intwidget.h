#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <string_view>

namespace Tempest {
class Label;
}
class NumberEdit;

// A caption beside an integer field. onValueChanged reports every accepted change, onEdited the
// user's edits only (first, with the final flag).
class IntWidget : public Tempest::Widget {
  public:
    explicit IntWidget(std::string_view caption);
    ~IntWidget() override;

    void    setValue(int32_t v);
    int32_t value() const;

    NumberEdit& field() const { return *number; }

    Tempest::Signal<void(int32_t)>       onValueChanged;
    Tempest::Signal<void(int32_t, bool)> onEdited;

  private:
    void onNumberEdited(double v, bool final);

    Tempest::Label* label  = nullptr;
    NumberEdit*     number = nullptr;
    int32_t         stored = 0;
};

// v truncated toward zero and limited to the int32 range; NaN gives 0.
int32_t truncateToInt32(double v);
