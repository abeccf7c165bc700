#pragma once

#include "platform/ui/abstracttextinput.h"

namespace Tempest {

// A multi-line text input: Enter starts a new line; Up and Down move between lines.
class TextEdit : public AbstractTextInput {
  public:
    TextEdit();

  protected:
    void enterPressed() override;
};

}
