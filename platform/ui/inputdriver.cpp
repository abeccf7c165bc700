/*
 * Turns scripted gestures into calls on the window's own mouse and key entry points. Larger
 * gestures are built from press, move and release, and press lets the clock step forward before
 * its event. Text is split into characters, each sent as a key down followed by a key up.
 */
#include "platform/ui/inputdriver.h"

#include "platform/core/clock.h"
#include "platform/ui/window.h"

#include <string>

#include <utf8.h>

namespace Tempest {

void InputDriver::advance(uint64_t ms) {
  if(clock != nullptr)
    clock->advance(ms);
}

void InputDriver::press(Point p, MouseButton b, uint8_t modifier) {
  advance(stepMs);
  win.mouseDown(p.x, p.y, b, modifier);
}

void InputDriver::release(Point p, MouseButton b, uint8_t modifier) { win.mouseUp(p.x, p.y, b, modifier); }

void InputDriver::move(Point p, uint8_t modifier) { win.mouseMove(p.x, p.y, modifier); }

void InputDriver::click(Point p, MouseButton b, uint8_t modifier) {
  press(p, b, modifier);
  release(p, b, modifier);
}

void InputDriver::doubleClick(Point p, MouseButton b) {
  click(p, b);
  // The second press goes straight to the window, because press() would first advance stepMs, 1000
  // ms by default and past the 400 ms double-click limit.
  advance(50);
  win.mouseDown(p.x, p.y, b, 0);
  win.mouseUp(p.x, p.y, b, 0);
}

void InputDriver::drag(Point from, Point to, int steps, MouseButton b) {
  press(from, b);
  steps = steps < 1 ? 1 : steps;
  // Each point is computed from the origin, so rounding does not add up and the last move lands on
  // the target: 0 to 10 in 4 steps gives 2, 5, 7, 10.
  for(int i = 1; i <= steps; ++i)
    move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  release(to, b);
}

void InputDriver::wheel(Point p, int notches, uint8_t modifier) {
  win.mouseWheel(p.x, p.y, notches * MouseEvent::WheelNotch, modifier);
}

void InputDriver::key(Event::KeyType k, uint8_t modifier, std::string_view text) {
  win.keyDown(k, text, modifier);
  win.keyUp(k, modifier);
}

namespace {

Event::KeyType keyOf(char32_t c) {
  if(c >= U'a' && c <= U'z')
    return Event::KeyType(Event::K_A + (c - U'a'));
  if(c >= U'A' && c <= U'Z')
    return Event::KeyType(Event::K_A + (c - U'A'));
  if(c >= U'0' && c <= U'9')
    return Event::KeyType(Event::K_0 + (c - U'0'));
  if(c == U' ')
    return Event::K_Space;
  return Event::K_NoKey;
}

}

void InputDriver::type(std::string_view utf8Text) {
  // Malformed bytes are replaced first, since utf8::next throws on them.
  const std::string valid = utf8::replace_invalid(std::string(utf8Text));
  for(auto it = valid.begin(); it != valid.end();) {
    const auto start = it;
    const auto c     = char32_t(utf8::next(it, valid.end()));
    const auto k     = keyOf(c);
    const bool upper = c >= U'A' && c <= U'Z';
    key(k, upper ? Event::M_Shift : 0, std::string_view(&*start, size_t(it - start)));
  }
}

}
