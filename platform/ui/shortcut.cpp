/*
 * Keeps a key binding registered with the UI runtime for as long as the object lives, and decides
 * whether a key press fits it.
 */
#include "platform/ui/shortcut.h"

#include "platform/ui/uiruntime.h"

namespace Tempest {

Shortcut::Shortcut(Widget& owner, uint8_t modifier, Event::KeyType key)
  : ownerRef(&owner), mod(modifier), keyCode(key) {
  auto& rt = UiRuntime::instance();
  seq      = rt.nextShortcutSerial();
  rt.addShortcut(this);
}

Shortcut::~Shortcut() { UiRuntime::instance().removeShortcut(this); }

bool Shortcut::matches(Event::KeyType k, uint8_t modifier) const { return matches(k, modifier, keyCode, mod); }

bool Shortcut::matches(Event::KeyType k, uint8_t modifier, Event::KeyType boundKey, uint8_t boundModifier) {
  // A binding without a key matches nothing, not even a press that carries K_NoKey.
  if(k != boundKey || k == Event::K_NoKey)
    return false;
  constexpr uint8_t Ctrl     = Event::M_Ctrl | Event::M_Command;
  constexpr uint8_t Other    = Event::M_Shift | Event::M_Alt;
  // Either bit counts as Ctrl, so a binding with M_Command matches a press with M_Ctrl.
  const bool        wantCtrl = (boundModifier & Ctrl) != 0;
  const bool        haveCtrl = (modifier & Ctrl) != 0;
  return wantCtrl == haveCtrl && (boundModifier & Other) == (modifier & Other);
}

}
