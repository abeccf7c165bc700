#pragma once

#include "platform/core/event.h"
#include "platform/ui/events.h"
#include "platform/ui/sizepolicy.h"

#include <SDL2/SDL.h>

#include <cstdint>

// Translation of SDL's input into the widget runtime's codes. Pure functions, so that the
// tables are tested without a display.
namespace Tempest::SdlInput {

// The key of a key event: by the key the layout puts there for letters and digits (a shortcut
// follows the letter printed on the key), else, for layouts without Latin letters, by its
// position; K_NoKey for keys the runtime does not know.
Event::KeyType keyOf(const SDL_Keysym& sym);
// Modifier bits: Shift 1, Alt 2, Ctrl 4. AltGr counts as Alt.
uint8_t modifiersOf(uint16_t sdlMod);
// AltGr is held without the left Alt: the key types the character its layout gives it.
bool isAltGr(uint16_t sdlMod);
// Left 1, right 2, middle 3, back 4; ButtonNone for the others.
MouseButton buttonOf(uint8_t sdlButton);
// The wheel in the runtime's units, 100 per notch, positive away from the user.
int wheelDelta(const SDL_MouseWheelEvent& e);
// The system cursor that shows a shape; SDL_NUM_SYSTEM_CURSORS for the hidden cursor.
SDL_SystemCursor systemCursor(CursorShape shape);

}
