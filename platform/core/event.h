#pragma once

#include <cstdint>

namespace Tempest {

// Base of every event handed to a handler, with the key codes and modifier bits. Stored keyboard
// shortcuts hold these numbers, so they never change.
//
// An event arrives accepted; a handler that does not want it calls ignore() and the event goes on
// to the next receiver.
class Event {
  public:
    void accept() { accepted = true; }
    void ignore() { accepted = false; }
    bool isAccepted() const { return accepted; }

    enum Modifier : uint8_t {
      M_NoModifier = 0,
      M_Shift      = 0x01,
      M_Alt        = 0x02,
      M_Ctrl       = 0x04,
      // The platform's second control modifier; on Linux it is the Ctrl key itself.
      M_Command = 0x08,
    };

    enum KeyType : uint16_t {
      K_NoKey = 0,
      K_ESCAPE,
      K_Control,
      K_Command,
      K_Alt,
      K_Tab,
      K_LShift,
      K_RShift,
      K_Left,
      K_Up,
      K_Right,
      K_Down,
      K_CapsLock,
      K_NumLock,
      K_Back,
      K_Insert,
      K_Delete,
      K_Home,
      K_Return,
      K_End,
      K_PageUp,
      K_PageDown,
      K_Pause,
      K_Space,
      K_F1,
      K_F2,
      K_F3,
      K_F4,
      K_F5,
      K_F6,
      K_F7,
      K_F8,
      K_F9,
      K_F10,
      K_F11,
      K_F12,
      K_F13,
      K_F14,
      K_F15,
      K_F16,
      K_F17,
      K_F18,
      K_F19,
      K_F20,
      K_F21,
      K_F22,
      K_F23,
      K_F24,
      K_A = 48,
      K_B,
      K_C,
      K_D,
      K_E,
      K_F,
      K_G,
      K_H,
      K_I,
      K_J,
      K_K,
      K_L,
      K_M,
      K_N,
      K_O,
      K_P,
      K_Q,
      K_R,
      K_S,
      K_T,
      K_U,
      K_V,
      K_W,
      K_X,
      K_Y,
      K_Z,
      K_0 = 74,
      K_1,
      K_2,
      K_3,
      K_4,
      K_5,
      K_6,
      K_7,
      K_8,
      K_9,
      K_Last
    };

  private:
    bool accepted = true;
};

static_assert(Event::K_Z == 73 && Event::K_9 == 83 && Event::K_LShift == 6 && Event::K_RShift == 7);
static_assert(Event::K_Back == 14 && Event::K_Delete == 16 && Event::K_Return == 18 && Event::K_F1 == 24 &&
              Event::K_F24 == 47);

}
