#pragma once

#include "platform/ui/button.h"

namespace Tempest {

// A button with a check indicator before its text. A click toggles it and reports the new
// state; setChecked changes it silently.
class CheckBox : public Button {
  public:
    CheckBox();
    explicit CheckBox(std::string_view text);

    // Only when the user toggles the box.
    Signal<void(bool)> onStateChanged;

  protected:
    void emitClick() override;
    void paintEvent(PaintEvent& e) override;
    void updateHint() override;

  private:
    // The indicator's side and the space before it and before the text.
    int indicatorSide() const;
};

}
