#pragma once

#include <cstdint>

namespace Tempest {

// Key codes and modifier bits. Stored keyboard shortcuts hold these numbers, so they never change.
class Event {
  public:
    enum Modifier : uint8_t {
      M_NoModifier = 0,
      M_Shift      = 0x01,
      M_Alt        = 0x02,
      M_Ctrl       = 0x04,
      // The platform's second control modifier; on Linux it is the Ctrl key itself.
      M_Command    = 0x08,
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
      K_Back,
      K_Delete,
      K_Insert,
      K_Home,
      K_End,
      K_PageUp,
      K_PageDown,
      K_Return,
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
      K_CapsLock,
      K_NumLock,
      K_A = 48,
      K_B, K_C, K_D, K_E, K_F, K_G, K_H, K_I, K_J, K_K, K_L, K_M,
      K_N, K_O, K_P, K_Q, K_R, K_S, K_T, K_U, K_V, K_W, K_X, K_Y, K_Z,
      K_0 = 74,
      K_1, K_2, K_3, K_4, K_5, K_6, K_7, K_8, K_9,
      K_Last
    };
};

static_assert(Event::K_Z == 73 && Event::K_9 == 83 && Event::K_LShift == 6 && Event::K_RShift == 7);

}
