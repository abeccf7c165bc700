// SDL's input translated into the runtime's codes: the key table, modifiers and AltGr, mouse
// buttons, wheel scaling and cursors.

#include "platform/window/sdlinput.h"

#include <gtest/gtest.h>

using namespace Tempest;

namespace {

// The scancode defaults to unknown, so a test that passes only a keycode checks the mapping by
// keycode without a key position to fall back on.
SDL_Keysym sym(SDL_Keycode k, SDL_Scancode s = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym out = {};
  out.sym        = k;
  out.scancode   = s;
  return out;
}

}

// Many expected codes are written as plain numbers, so renumbering Event::KeyType fails here even
// if keyOf still returns the same enumerators. The ends of each run fix its length: a to z is 48
// to 73, 0 to 9 is 74 to 83, and F1 to F24 is 24 to 47.
TEST(SdlInput, KeyTable) {
  struct Case {
      SDL_Keycode    key;
      Event::KeyType expected;
  };
  // Left and right Shift keep separate codes, 6 and 7. Keys without a counterpart, here Print
  // Screen and volume up, must give K_NoKey.
  const Case cases[] = {
      {SDLK_a, Event::KeyType(48)},       {SDLK_z, Event::KeyType(73)},         {SDLK_0, Event::KeyType(74)},
      {SDLK_9, Event::KeyType(83)},       {SDLK_F1, Event::KeyType(24)},        {SDLK_F12, Event::K_F12},
      {SDLK_F13, Event::K_F13},           {SDLK_F24, Event::KeyType(47)},       {SDLK_RETURN, Event::KeyType(18)},
      {SDLK_KP_ENTER, Event::K_Return},   {SDLK_BACKSPACE, Event::KeyType(14)}, {SDLK_DELETE, Event::KeyType(16)},
      {SDLK_LSHIFT, Event::KeyType(6)},   {SDLK_RSHIFT, Event::KeyType(7)},     {SDLK_ESCAPE, Event::K_ESCAPE},
      {SDLK_LEFT, Event::K_Left},         {SDLK_RIGHT, Event::K_Right},         {SDLK_UP, Event::K_Up},
      {SDLK_DOWN, Event::K_Down},         {SDLK_HOME, Event::K_Home},           {SDLK_END, Event::K_End},
      {SDLK_TAB, Event::K_Tab},           {SDLK_SPACE, Event::K_Space},         {SDLK_LCTRL, Event::K_Control},
      {SDLK_RALT, Event::K_Alt},          {SDLK_PAGEDOWN, Event::K_PageDown},   {SDLK_INSERT, Event::K_Insert},
      {SDLK_PRINTSCREEN, Event::K_NoKey}, {SDLK_VOLUMEUP, Event::K_NoKey},
  };
  for(const Case& c : cases)
    EXPECT_EQ(SdlInput::keyOf(sym(c.key)), c.expected) << SDL_GetKeyName(c.key);
}

TEST(SdlInput, LettersAndDigitsOfOtherScriptsFollowTheKeyPosition) {
  // A Cyrillic layout puts "ф" where "A" is: shortcuts still find Ctrl+A there.
  EXPECT_EQ(SdlInput::keyOf(sym(SDL_Keycode(0x444), SDL_SCANCODE_A)), Event::K_A);
  // The keycode stays 0x444 while the scancode changes, so only the position can tell these digits
  // from the letter above.
  EXPECT_EQ(SdlInput::keyOf(sym(SDL_Keycode(0x444), SDL_SCANCODE_0)), Event::K_0);
  EXPECT_EQ(SdlInput::keyOf(sym(SDL_Keycode(0x444), SDL_SCANCODE_1)), Event::K_1);
  // A letter the layout names wins over the position (the French layout's A is on Q).
  EXPECT_EQ(SdlInput::keyOf(sym(SDLK_a, SDL_SCANCODE_Q)), Event::K_A);
}

TEST(SdlInput, Modifiers) {
  struct Case {
      uint16_t mod;
      uint8_t  bits;
      bool     altGr;
  };
  // The bits add up: Shift is 1, Alt 2 and Ctrl 4, so right Ctrl with left Shift gives 5. Right
  // Alt or KMOD_MODE keeps the Alt bit and also reports AltGr, but holding left Alt as well turns
  // AltGr off. Num Lock and Caps Lock add nothing.
  const Case cases[] = {
      {KMOD_NONE, 0, false},
      {KMOD_LSHIFT, 1, false},
      {KMOD_RSHIFT, 1, false},
      {KMOD_LALT, 2, false},
      {KMOD_LCTRL, 4, false},
      {KMOD_RCTRL | KMOD_LSHIFT, 5, false},
      {KMOD_RALT, 2, true},
      {KMOD_MODE, 2, true},
      {KMOD_RALT | KMOD_LALT, 2, false},
      {KMOD_NUM | KMOD_CAPS, 0, false},
  };
  for(const Case& c : cases) {
    EXPECT_EQ(SdlInput::modifiersOf(c.mod), c.bits) << c.mod;
    EXPECT_EQ(SdlInput::isAltGr(c.mod), c.altGr) << c.mod;
  }
}

// SDL numbers the middle button 2 and the right one 3, the reverse of the order expected here, so
// a plain cast would swap them. Buttons past X1 give ButtonNone.
TEST(SdlInput, ButtonNumbers) {
  EXPECT_EQ(SdlInput::buttonOf(SDL_BUTTON_LEFT), MouseButton(1));
  EXPECT_EQ(SdlInput::buttonOf(SDL_BUTTON_RIGHT), MouseButton(2));
  EXPECT_EQ(SdlInput::buttonOf(SDL_BUTTON_MIDDLE), MouseButton(3));
  EXPECT_EQ(SdlInput::buttonOf(SDL_BUTTON_X1), MouseButton(4));
  EXPECT_EQ(SdlInput::buttonOf(SDL_BUTTON_X2), ButtonNone);
  EXPECT_EQ(SdlInput::buttonOf(9), ButtonNone);
}

TEST(SdlInput, WheelScaling) {
  struct Case {
      int      y;
      float    precise;
      uint32_t direction;
      int      delta;
  };
  // One notch is 100 units and a flipped direction negates it. The precise value counts even when
  // y is 0, so 0.25 gives 25; when it is 0 the whole notches are used, so y = 2 gives 200.
  const Case cases[] = {
      {1, 1.f, SDL_MOUSEWHEEL_NORMAL, 100},  {-1, -1.f, SDL_MOUSEWHEEL_NORMAL, -100},
      {3, 3.f, SDL_MOUSEWHEEL_NORMAL, 300},  {1, 1.f, SDL_MOUSEWHEEL_FLIPPED, -100},
      {0, 0.25f, SDL_MOUSEWHEEL_NORMAL, 25}, {2, 0.f, SDL_MOUSEWHEEL_NORMAL, 200},
      {0, 0.f, SDL_MOUSEWHEEL_NORMAL, 0},
  };
  for(const Case& c : cases) {
    SDL_MouseWheelEvent e = {};
    e.y                   = c.y;
    e.preciseY            = c.precise;
    e.direction           = c.direction;
    EXPECT_EQ(SdlInput::wheelDelta(e), c.delta) << c.y << " " << c.precise;
  }
}

TEST(SdlInput, CursorShapesByNumber) {
  EXPECT_EQ(SdlInput::systemCursor(CursorShape(0)), SDL_SYSTEM_CURSOR_ARROW);
  EXPECT_EQ(SdlInput::systemCursor(CursorShape(3)), SDL_SYSTEM_CURSOR_SIZENS);
  EXPECT_EQ(SdlInput::systemCursor(CursorShape(4)), SDL_SYSTEM_CURSOR_SIZEWE);
  EXPECT_EQ(SdlInput::systemCursor(CursorShape(5)), SDL_SYSTEM_CURSOR_SIZENESW);
  EXPECT_EQ(SdlInput::systemCursor(CursorShape(6)), SDL_SYSTEM_CURSOR_SIZENWSE);
  EXPECT_EQ(SdlInput::systemCursor(CursorShape(7)), SDL_SYSTEM_CURSOR_SIZEALL);
  // A hidden cursor has no system shape, so the result is SDL's count of shapes, one past the last
  // valid id, which must not be passed to SDL_CreateSystemCursor.
  EXPECT_EQ(SdlInput::systemCursor(CursorShape::Hidden), SDL_NUM_SYSTEM_CURSORS);
}
