#pragma once

#include "platform/core/event.h"
#include "platform/ui/events.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <string_view>

namespace Tempest {

class ManualClock;
class Window;

// Scripts input into a window through the same entry points native input uses, so that widgets
// are tested headless with the real dispatcher. With a clock, each step lets some milliseconds
// pass, so that two clicks are not taken for a double click unless asked for.
class InputDriver {
  public:
    explicit InputDriver(Window& window, ManualClock* clock = nullptr) : win(window), clock(clock) {}

    // Milliseconds the clock advances before each press (default: longer than a double click).
    void setStepMs(uint64_t ms) { stepMs = ms; }

    void press(Point p, MouseButton b = ButtonLeft, uint8_t modifier = 0);
    void release(Point p, MouseButton b = ButtonLeft, uint8_t modifier = 0);
    void move(Point p, uint8_t modifier = 0);
    void click(Point p, MouseButton b = ButtonLeft, uint8_t modifier = 0);
    void doubleClick(Point p, MouseButton b = ButtonLeft);
    // Press at from, moves in steps to to, release there.
    void drag(Point from, Point to, int steps = 4, MouseButton b = ButtonLeft);
    void wheel(Point p, int notches, uint8_t modifier = 0);

    void key(Event::KeyType k, uint8_t modifier = 0, std::string_view text = {});
    // Types UTF-8 text one character at a time; letters and digits carry their key codes.
    void type(std::string_view utf8);

  private:
    void advance(uint64_t ms);

    Window&      win;
    ManualClock* clock;
    uint64_t     stepMs = 1000;
};

}
