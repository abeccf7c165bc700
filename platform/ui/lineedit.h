#pragma once

#include "platform/ui/abstracttextinput.h"

namespace Tempest {

// A one-line text input. Enter emits onEnter; pasted text is cut at its first line break.
class LineEdit : public AbstractTextInput {
  public:
    LineEdit();

    Signal<void(const std::string&)> onEnter;

  protected:
    void        enterPressed() override;
    std::string filterInput(std::string_view utf8) const override;
};

}
