#pragma once

#include "platform/core/event.h"
#include "platform/ui/geometry.h"

#include <cstdint>

namespace Tempest {

class Widget;
// Carries the painter into Widget::paintEvent; defined by the painting layer.
class PaintEvent;

enum MouseButton : uint8_t {
  ButtonNone  = 0,
  ButtonLeft  = 1,
  ButtonRight = 2,
  ButtonMid   = 3,
  ButtonBack  = 4,
};

class MouseEvent : public Event {
  public:
    enum Type : uint8_t {
      MouseDown  = 1,
      MouseUp    = 2,
      MouseMove  = 3,
      MouseDrag  = 4,
      MouseWheel = 5,
      MouseEnter = 6,
      MouseLeave = 7,
    };

    // One notch of a mouse wheel.
    static constexpr int WheelNotch = 100;

    MouseEvent(int x, int y, MouseButton button, uint8_t modifier, int delta, Type type, uint8_t clicks = 1)
      : x(x), y(y), button(button), modifier(modifier), delta(delta), clicks(clicks), eventType(type) {}

    // Position in the coordinates of the widget that receives the event.
    int         x        = 0;
    int         y        = 0;
    MouseButton button   = ButtonNone;
    uint8_t     modifier = 0;
    int         delta    = 0;
    // 2 on the second press of a double click, otherwise 1.
    uint8_t clicks = 1;

    Point pos() const { return {x, y}; }
    Type  type() const { return eventType; }
    bool  isDoubleClick() const { return clicks == 2; }

  private:
    Type eventType;
};

class KeyEvent : public Event {
  public:
    enum Type : uint8_t {
      KeyDown   = 1,
      KeyRepeat = 2,
      KeyUp     = 3,
    };

    KeyEvent(KeyType key, char32_t code, uint8_t modifier, Type type)
      : key(key), code(code), modifier(modifier), eventType(type) {}

    KeyType key = K_NoKey;
    // The typed character (UTF-32), or 0 for keys that type none and for keys pressed with Ctrl
    // or Alt.
    char32_t code = 0;
    // Modifier bits; Ctrl is always reported as M_Ctrl.
    uint8_t modifier = 0;

    Type type() const { return eventType; }

  private:
    Type eventType;
};

class FocusEvent : public Event {
  public:
    explicit FocusEvent(bool in) : focusIn(in) {}
    bool in() const { return focusIn; }

  private:
    bool focusIn;
};

class SizeEvent : public Event {
  public:
    SizeEvent(int w, int h) : w(w), h(h) {}
    int  w = 0;
    int  h = 0;
    Size size() const { return {w, h}; }
};

// Sent when the user asks a window to close. Accepting the event keeps the window open.
class CloseEvent : public Event {
  public:
    CloseEvent() { ignore(); }
};

}
