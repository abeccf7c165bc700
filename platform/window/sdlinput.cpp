/*
 * Maps SDL's keys, modifiers, buttons, wheel steps and the runtime's cursor shapes through ranges
 * and switches that keep no state. A key may take two steps: keyOf() first tries the symbol the
 * layout gives, and turns to the physical position only when that yields K_NoKey. The other
 * functions are independent of each other.
 */
#include "platform/window/sdlinput.h"

#include <cmath>

namespace Tempest::SdlInput {

namespace {

// The ranges rely on both sides numbering their keys in the same order: SDLK_c lies 2 after SDLK_a
// and so becomes K_A + 2.
Event::KeyType keyOfCode(SDL_Keycode k) {
  if(k >= SDLK_a && k <= SDLK_z)
    return Event::KeyType(Event::K_A + (k - SDLK_a));
  if(k >= SDLK_0 && k <= SDLK_9)
    return Event::KeyType(Event::K_0 + (k - SDLK_0));
  if(k >= SDLK_F1 && k <= SDLK_F12)
    return Event::KeyType(Event::K_F1 + (k - SDLK_F1));
  // SDL's codes for F13 to F24 do not follow on from F12, so they need a range of their own.
  if(k >= SDLK_F13 && k <= SDLK_F24)
    return Event::KeyType(Event::K_F13 + (k - SDLK_F13));
  switch(k) {
  case SDLK_ESCAPE:
    return Event::K_ESCAPE;
  case SDLK_LCTRL:
  case SDLK_RCTRL:
    return Event::K_Control;
  case SDLK_LGUI:
  case SDLK_RGUI:
    return Event::K_Command;
  case SDLK_LALT:
  case SDLK_RALT:
  // AltGr joins the Alt keys, as it does in modifiersOf().
  case SDLK_MODE:
    return Event::K_Alt;
  case SDLK_TAB:
    return Event::K_Tab;
  case SDLK_LSHIFT:
    return Event::K_LShift;
  case SDLK_RSHIFT:
    return Event::K_RShift;
  case SDLK_LEFT:
    return Event::K_Left;
  case SDLK_UP:
    return Event::K_Up;
  case SDLK_RIGHT:
    return Event::K_Right;
  case SDLK_DOWN:
    return Event::K_Down;
  case SDLK_CAPSLOCK:
    return Event::K_CapsLock;
  case SDLK_NUMLOCKCLEAR:
    return Event::K_NumLock;
  case SDLK_BACKSPACE:
    return Event::K_Back;
  case SDLK_INSERT:
    return Event::K_Insert;
  case SDLK_DELETE:
    return Event::K_Delete;
  case SDLK_HOME:
    return Event::K_Home;
  case SDLK_RETURN:
  case SDLK_KP_ENTER:
    return Event::K_Return;
  case SDLK_END:
    return Event::K_End;
  case SDLK_PAGEUP:
    return Event::K_PageUp;
  case SDLK_PAGEDOWN:
    return Event::K_PageDown;
  case SDLK_PAUSE:
    return Event::K_Pause;
  case SDLK_SPACE:
    return Event::K_Space;
  default:
    return Event::K_NoKey;
  }
}

// On a Cyrillic layout the key in the place of A has no Latin symbol, and its scancode still gives
// K_A. Keys other than letters and digits stay K_NoKey.
Event::KeyType keyOfPosition(SDL_Scancode s) {
  if(s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return Event::KeyType(Event::K_A + (s - SDL_SCANCODE_A));
  // The scancodes run 1 to 9, then 0.
  if(s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return Event::KeyType(Event::K_1 + (s - SDL_SCANCODE_1));
  if(s == SDL_SCANCODE_0)
    return Event::K_0;
  return Event::K_NoKey;
}

}

Event::KeyType keyOf(const SDL_Keysym& sym) {
  const Event::KeyType k = keyOfCode(sym.sym);
  return k != Event::K_NoKey ? k : keyOfPosition(sym.scancode);
}

// Each mask covers the left and the right key, so either sets the bit: left Shift with right Ctrl
// gives 1 + 4 = 5.
uint8_t modifiersOf(uint16_t m) {
  uint8_t out = 0;
  if(m & KMOD_SHIFT)
    out |= Event::M_Shift;
  if(m & (KMOD_ALT | KMOD_MODE))
    out |= Event::M_Alt;
  if(m & KMOD_CTRL)
    out |= Event::M_Ctrl;
  return out;
}

// The right Alt alone counts as AltGr; with the left one also held, both are a plain Alt.
bool isAltGr(uint16_t m) { return (m & (KMOD_RALT | KMOD_MODE)) != 0 && (m & KMOD_LALT) == 0; }

MouseButton buttonOf(uint8_t b) {
  switch(b) {
  case SDL_BUTTON_LEFT:
    return ButtonLeft;
  case SDL_BUTTON_RIGHT:
    return ButtonRight;
  case SDL_BUTTON_MIDDLE:
    return ButtonMid;
  case SDL_BUTTON_X1:
    return ButtonBack;
  default:
    return ButtonNone;
  }
}

int wheelDelta(const SDL_MouseWheelEvent& e) {
  // Fine-grained wheels report fractions of a notch; whole-notch wheels give exact multiples.
  float y = e.preciseY != 0.f ? e.preciseY : float(e.y);
  // SDL marks a reversed wheel as flipped; negating it keeps positive away from the user.
  if(e.direction == SDL_MOUSEWHEEL_FLIPPED)
    y = -y;
  // Rounds to the nearest unit, halves away from zero: an eighth of a notch is 12.5 and gives 13,
  // or -13 the other way.
  return int(std::lround(y * float(MouseEvent::WheelNotch)));
}

SDL_SystemCursor systemCursor(CursorShape shape) {
  switch(shape) {
  case CursorShape::Arrow:
    return SDL_SYSTEM_CURSOR_ARROW;
  case CursorShape::Hidden:
    // The count is no cursor, so a caller must test for it before asking SDL to create one.
    return SDL_NUM_SYSTEM_CURSORS;
  case CursorShape::IBeam:
    return SDL_SYSTEM_CURSOR_IBEAM;
  case CursorShape::SizeVer:
    return SDL_SYSTEM_CURSOR_SIZENS;
  case CursorShape::SizeHor:
    return SDL_SYSTEM_CURSOR_SIZEWE;
  case CursorShape::SizeBDiag:
    return SDL_SYSTEM_CURSOR_SIZENESW;
  case CursorShape::SizeFDiag:
    return SDL_SYSTEM_CURSOR_SIZENWSE;
  case CursorShape::SizeAll:
    return SDL_SYSTEM_CURSOR_SIZEALL;
  case CursorShape::PointingHand:
    return SDL_SYSTEM_CURSOR_HAND;
  case CursorShape::Cross:
    return SDL_SYSTEM_CURSOR_CROSSHAIR;
  case CursorShape::Wait:
    return SDL_SYSTEM_CURSOR_WAIT;
  }
  // Reached only by a value that matches no case above.
  return SDL_SYSTEM_CURSOR_ARROW;
}

}
