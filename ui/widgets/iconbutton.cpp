/*
 * Makes a button without a parent and finishes its look before handing it over.
 */
#include "ui/widgets/iconbutton.h"

#include "platform/ui/button.h"

using namespace Tempest;

Button* makeIconButton(const Icon& icon) {
  auto* b = new Button();
  b->setIcon(icon);
  b->setMaximumSize(27, 27);
  b->setSizePolicy(Fixed);
  b->setMargins(0);
  b->setButtonType(WidgetState::T_FlatButton);
  return b;
}
