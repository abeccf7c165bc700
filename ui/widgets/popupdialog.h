#pragma once

#include "platform/ui/dialog.h"

// A dialog that remembers the widget that opened it (which may be null).
class PopupDialog : public Tempest::Dialog {
  public:
    explicit PopupDialog(Tempest::Widget* owner = nullptr) : opener(owner) {}

    Tempest::Widget* openedBy() const { return opener; }

  private:
    Tempest::Widget* opener;
};
