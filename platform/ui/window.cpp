#include "platform/ui/window.h"

#include "platform/core/application.h"
#include "platform/ui/inputdispatcher.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/uiruntime.h"

#include <algorithm>
#include <string>

#include <utf8.h>

namespace Tempest {

namespace {

// Keeps injected coordinates far from int overflow when they are mapped into widgets.
int clampCoord(int v) { return std::clamp(v, -(1 << 24), 1 << 24); }

uint8_t normaliseModifier(uint8_t m) {
  m &= Event::M_Shift | Event::M_Alt | Event::M_Ctrl | Event::M_Command;
  if(m & Event::M_Command)
    m = uint8_t((m & ~Event::M_Command) | Event::M_Ctrl);
  return m;
}

bool knownButton(MouseButton b) { return b >= ButtonLeft && b <= ButtonBack; }

// Decodes the first character of UTF-8 text; malformed input gives U+FFFD.
char32_t firstCharacter(std::string_view s) {
  if(s.empty())
    return 0;
  const std::string valid = utf8::replace_invalid(std::string(s));
  auto              it    = valid.begin();
  return char32_t(utf8::next(it, valid.end()));
}

}

Window::Window(int w, int h) : input(std::make_unique<InputDispatcher>(*this)) {
  host = this;
  resize(w, h);
  UiRuntime::instance().addWindow(this);
}

Window::~Window() {
  UiRuntime::instance().removeWindow(this);
  // The overlays must not call back into this window while it is going away.
  for(auto& o : overlays)
    o->host = nullptr;
  overlays.clear();
  host = nullptr;
}

bool Window::takeRepaintRequest() {
  const bool r   = repaintRequest;
  repaintRequest = false;
  return r;
}

void Window::renderFrame() { takeRepaintRequest(); }

void Window::processNativeInput() {}

void Window::requestRepaint() {
  if(repaintRequest)
    return;
  repaintRequest = true;
  Application::wake();
}

void Window::layoutOverlays() {
  for(auto& o : overlays)
    o->setGeometry(0, 0, w(), h());
}

void Window::addOverlay(UiOverlay* o) {
  o->host = this;
  overlays.emplace_back(o);
  o->setGeometry(0, 0, w(), h());
  requestRepaint();
}

void Window::forgetOverlay(UiOverlay* o) {
  for(auto it = overlays.begin(); it != overlays.end(); ++it)
    if(it->get() == o) {
      // The overlay is being destroyed by its owner: let go without deleting it again.
      (void)it->release();
      overlays.erase(it);
      requestRepaint();
      return;
    }
}

Widget* Window::focusWidget() const { return input->focus(); }
Widget* Window::hoveredWidget() const { return input->hovered(); }
Widget* Window::mouseGrabber() const { return input->grabber(); }

CursorShape Window::currentCursor() const {
  if(Widget* g = input->grabber())
    return g->cursorShape();
  if(Widget* h = input->hovered())
    return h->cursorShape();
  return cursorShape();
}

void Window::mouseDown(int x, int y, MouseButton button, uint8_t modifier) {
  if(knownButton(button))
    input->mouseDown(clampCoord(x), clampCoord(y), button, normaliseModifier(modifier));
}

void Window::mouseUp(int x, int y, MouseButton button, uint8_t modifier) {
  if(knownButton(button))
    input->mouseUp(clampCoord(x), clampCoord(y), button, normaliseModifier(modifier));
}

void Window::mouseMove(int x, int y, uint8_t modifier) {
  input->mouseMove(clampCoord(x), clampCoord(y), normaliseModifier(modifier));
}

void Window::mouseWheel(int x, int y, int delta, uint8_t modifier) {
  input->mouseWheel(clampCoord(x), clampCoord(y), delta, normaliseModifier(modifier));
}

namespace {

Event::KeyType knownKey(Event::KeyType k) { return k < Event::K_Last ? k : Event::K_NoKey; }

// Ctrl and Alt turn a key into a command that types nothing; AltGr is how some layouts type
// characters, so it keeps them.
char32_t typedCharacter(std::string_view text, uint8_t modifier, bool altGr) {
  const bool command = (modifier & Event::M_Ctrl) || ((modifier & Event::M_Alt) && !altGr);
  return command ? 0 : firstCharacter(text);
}

}

void Window::keyDown(Event::KeyType key, std::string_view text, uint8_t modifier, bool altGr) {
  const uint8_t m = normaliseModifier(modifier);
  input->key(KeyEvent::KeyDown, knownKey(key), typedCharacter(text, m, altGr), m);
}

void Window::keyRepeat(Event::KeyType key, std::string_view text, uint8_t modifier, bool altGr) {
  const uint8_t m = normaliseModifier(modifier);
  input->key(KeyEvent::KeyRepeat, knownKey(key), typedCharacter(text, m, altGr), m);
}

void Window::keyUp(Event::KeyType key, uint8_t modifier) {
  input->key(KeyEvent::KeyUp, knownKey(key), 0, normaliseModifier(modifier));
}

bool Window::requestClose() {
  if(closed)
    return true;
  // The topmost modal dialog answers first: by default it closes and the window stays. Other
  // overlays above it (menus) may close on the way.
  for(size_t i = overlays.size(); i-- > 0;) {
    UiOverlay& o = *overlays[i];
    if(o.isModal() && o.isVisible() && o.handleCloseRequest())
      return false;
  }
  CloseEvent e;
  WidgetRef  alive(this);
  closeEvent(e);
  if(!alive || e.isAccepted())
    return !alive;
  closed = true;
  setVisible(false);
  const auto& all = UiRuntime::instance().windows();
  const bool  last =
      std::none_of(all.begin(), all.end(), [](const Window* w) { return !w->closed; });
  if(last)
    SystemApi::exit();
  return true;
}

}
