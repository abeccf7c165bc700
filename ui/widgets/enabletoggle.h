#pragma once

#include "platform/ui/button.h"

// The flat 27-pixel square button at the start of a property row that switches the row on and
// off, showing a ticked or an empty box.
class EnableToggle : public Tempest::Button {
  public:
    EnableToggle();

    // The icon of the state; no signal.
    void showState(bool enabled);
};
