#include "ui/widgets/enabletoggle.h"

#include "gpu/resources.h"

using namespace Tempest;

EnableToggle::EnableToggle() {
  setMinimumSize(27, 27);
  // As wide as an icon button: a wider hint would take the caption's room beside it.
  setMaximumSize(27, SizePolicy::maxWidgetSize().h);
  setMargins(0);
  setSizePolicy(Fixed, Preferred);
  setButtonType(WidgetState::T_FlatButton);
  showState(true);
}

void EnableToggle::showState(bool enabled) {
  if(const Resources* res = Resources::instance())
    setIcon(enabled ? res->check_on2 : res->check_off);
}
