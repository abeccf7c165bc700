#pragma once

#include "platform/core/event.h"
#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>

namespace Tempest {

// A key binding owned by a widget. It receives only key presses that no widget accepted, and only
// while its owner and all the owner's ancestors are visible. Modifier 4 (Ctrl) or 8 (the command
// modifier) both ask for Ctrl; Shift and Alt must match exactly. When several match, the one whose
// owner is nearest to the focused widget wins, then the newest.
class Shortcut {
  public:
    Shortcut(Widget& owner, uint8_t modifier, Event::KeyType key);
    Shortcut(const Shortcut&)            = delete;
    Shortcut& operator=(const Shortcut&) = delete;
    ~Shortcut();

    Signal<void()> onActivated;

    void           setKey(Event::KeyType k) { keyCode = k; }
    void           setModifier(uint8_t m) { mod = m; }
    Event::KeyType key() const { return keyCode; }
    uint8_t        modifier() const { return mod; }
    Widget*        owner() const { return ownerRef.get(); }
    uint64_t       serial() const { return seq; }

    // Whether a key press with these (already normalised) modifiers triggers this binding.
    bool matches(Event::KeyType k, uint8_t modifier) const;
    // The same for a binding that is not installed (a key press recorded for later).
    static bool matches(Event::KeyType k, uint8_t modifier, Event::KeyType boundKey, uint8_t boundModifier);

  private:
    WidgetRef      ownerRef;
    uint8_t        mod     = 0;
    Event::KeyType keyCode = Event::K_NoKey;
    uint64_t       seq     = 0;
};

}
