#pragma once

#include "platform/ui/dialog.h"

namespace Tempest {
class AbstractTextInput;
}

// A dialog that remembers the widget that opened it (which may be null). The focus it takes
// when it opens goes on to its first text field, with the text selected, so that what the user
// types next replaces the value there instead of reaching the shortcuts of the window below.
class PopupDialog : public Tempest::Dialog {
  public:
    explicit PopupDialog(Tempest::Widget* owner = nullptr) : opener(owner) {}

    Tempest::Widget* openedBy() const { return opener; }
    // The first visible, enabled text field in the dialog, or null.
    Tempest::AbstractTextInput* firstTextField();

  protected:
    void focusEvent(Tempest::FocusEvent& e) override;

  private:
    Tempest::Widget* opener;
};
