/*
 * Turns pointer, key and close input into calls on the input dispatcher, after clamping
 * coordinates, filtering buttons and key codes and normalising modifiers. Alongside, the window
 * tracks held keys and buttons, the last pointer position, the tooltip with its timer, and its
 * overlays. Changes that need drawing set one repaint flag and wake the loop. The held state lets
 * focusLost() send the missing releases through the ordinary keyUp() and mouseUp().
 */
#include "platform/ui/window.h"

#include "platform/core/application.h"
#include "platform/core/timer.h"
#include "platform/ui/framepresenter.h"
#include "platform/ui/inputdispatcher.h"
#include "platform/ui/nativewindow.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/uiruntime.h"
#include "platform/ui/widgettreefile.h"

#include <algorithm>
#include <string>

#include <utf8.h>

namespace Tempest {

namespace {

// Keeps injected coordinates far from int overflow when they are mapped into widgets.
int clampCoord(int v) { return std::clamp(v, -(1 << 24), 1 << 24); }

// Folds Command into Ctrl and drops unknown bits: Command with Shift comes out as Ctrl with Shift.
uint8_t normaliseModifier(uint8_t m) {
  m &= Event::M_Shift | Event::M_Alt | Event::M_Ctrl | Event::M_Command;
  if(m & Event::M_Command)
    m = uint8_t((m & ~Event::M_Command) | Event::M_Ctrl);
  return m;
}

// Also guards the shifts into the 8-bit heldButtons, which use the button's value as the bit
// number.
bool knownButton(MouseButton b) { return b >= ButtonLeft && b <= ButtonBack; }

// Decodes the first character of UTF-8 text; malformed input gives U+FFFD.
char32_t firstCharacter(std::string_view s) {
  if(s.empty())
    return 0;
  // Repaired first, because utf8::next() throws on malformed input.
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

namespace {

Size drawableSize(const NativeWindow& n) {
  uint32_t w = 0, h = 0;
  n.drawableSize(w, h);
  return Size{int(w), int(h)};
}

}

Window::Window(std::unique_ptr<NativeWindow> nw)
  : native(std::move(nw)), input(std::make_unique<InputDispatcher>(*this)) {
  host = this;
  native->attach(this);
  resize(drawableSize(*native));
  UiRuntime::instance().addWindow(this);
}

Window::Window(Device& device, std::unique_ptr<NativeWindow> nw) : Window(std::move(nw)) {
  // Uses the member, not the parameter: the delegated constructor has already moved nw into it.
  frames = std::make_unique<FramePresenter>(device, *native);
}

Window::~Window() {
  // Leaves the list first, so that another window's requestClose() no longer counts this one as
  // open.
  UiRuntime::instance().removeWindow(this);
  // The frames in flight finish before the surface they present to goes.
  frames.reset();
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

void Window::renderFrame() {
  if(frames)
    frames->render(*this);
  else
    takeRepaintRequest();
}

void Window::processNativeInput() {
  if(native)
    native->processInput();
}

// Requests made before the flag is taken merge into one, so the loop is woken only by the first.
// The flag starts true, so a new window has a frame due without asking.
void Window::requestRepaint() {
  if(repaintRequest)
    return;
  repaintRequest = true;
  Application::wake();
}

void Window::setWidgetTreeFile(const std::filesystem::path& path) {
  treeFile = path.empty() ? nullptr : std::make_unique<WidgetTreeFile>(path);
  requestRepaint();
}

void Window::layoutOverlays() {
  for(auto& o : overlays)
    o->setGeometry(0, 0, w(), h());
}

// Takes ownership of o. The end of the list is the top: requestClose() asks it first and the
// widget tree file lists it last.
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
      // Erasing invalidates the iterator, so the loop must end here. An overlay that is not in the
      // list is ignored.
      overlays.erase(it);
      requestRepaint();
      return;
    }
}

Widget* Window::focusWidget() const { return input->focus(); }
Widget* Window::hoveredWidget() const { return input->hovered(); }
Widget* Window::mouseGrabber() const { return input->grabber(); }

// The widget holding the mouse comes before the hovered one, so the cursor keeps its shape when a
// drag leaves the widget it began in.
CursorShape Window::currentCursor() const {
  if(Widget* g = input->grabber())
    return g->cursorShape();
  if(Widget* h = input->hovered())
    return h->cursorShape();
  return cursorShape();
}

void Window::mouseDown(int x, int y, MouseButton button, uint8_t modifier) {
  if(!knownButton(button))
    return;
  hideToolTip();
  lastPointer = Point{clampCoord(x), clampCoord(y)};
  // Noted before the press is delivered, so that a focusLost() caused by its handler also releases
  // this button. Each button has one bit: right, 2, sets the value 4.
  heldButtons = uint8_t(heldButtons | (1u << button));
  input->mouseDown(lastPointer.x, lastPointer.y, button, normaliseModifier(modifier));
}

void Window::mouseUp(int x, int y, MouseButton button, uint8_t modifier) {
  if(!knownButton(button))
    return;
  lastPointer = Point{clampCoord(x), clampCoord(y)};
  // Cleared before delivery, so that a focusLost() from the handler does not release the button
  // twice.
  heldButtons = uint8_t(heldButtons & ~(1u << button));
  input->mouseUp(lastPointer.x, lastPointer.y, button, normaliseModifier(modifier));
}

void Window::mouseMove(int x, int y, uint8_t modifier) {
  lastPointer = Point{clampCoord(x), clampCoord(y)};
  hideToolTip();
  input->mouseMove(lastPointer.x, lastPointer.y, normaliseModifier(modifier));
  // Only a pointer at rest over the window, with no button held, asks for a tooltip.
  if(heldButtons != 0 || !Rect(0, 0, w(), h()).contains(lastPointer.x, lastPointer.y))
    return;
  // Made at the first need and then kept, so the timeout is connected once.
  if(toolTipTimer == nullptr) {
    toolTipTimer = std::make_unique<Timer>();
    toolTipTimer->timeout.connect([this] { showToolTip(); });
  }
  // hideToolTip() stopped the timer above, so each move begins the delay anew.
  toolTipTimer->start(ToolTipDelayMs);
}

void Window::showToolTip() {
  // One rest of the pointer gives one attempt, whether or not a tooltip is found.
  toolTipTimer->stop();
  std::vector<WidgetRef> under;
  input->hitList(lastPointer, under);
  // For each widget hit, the search climbs through its owners, so a widget without a tooltip shows
  // that of its nearest ancestor that has one. The first text found wins.
  for(const WidgetRef& ref : under)
    for(Widget* w = ref.get(); w != nullptr; w = w->owner())
      if(!w->toolTip().empty()) {
        toolTipText = w->toolTip();
        toolTipAt   = lastPointer;
        requestRepaint();
        return;
      }
}

// Cancels a tooltip still waiting as well as one on show, but asks for a repaint only in the
// second case, so plain pointer moves cost no frame here.
void Window::hideToolTip() {
  if(toolTipTimer != nullptr)
    toolTipTimer->stop();
  if(toolTipText.empty())
    return;
  toolTipText.clear();
  requestRepaint();
}

void Window::focusLost() {
  // Copies: a handler may press or release more while these are delivered.
  const std::vector<Event::KeyType> keys = heldKeys;
  // A handler may destroy this window, so the reference is tested before each delivery and before
  // any member is read again.
  WidgetRef                         alive(this);
  for(Event::KeyType k : keys) {
    if(!alive)
      return;
    keyUp(k, 0);
  }
  // Reads heldButtons afresh for each button, so one that an earlier handler released is not
  // released again.
  for(uint8_t b = ButtonLeft; b <= ButtonBack && alive; ++b)
    if(heldButtons & (1u << b))
      mouseUp(lastPointer.x, lastPointer.y, MouseButton(b), 0);
}

// Keeps heldKeys free of duplicates and of K_NoKey: a second press without a release adds nothing,
// and releasing a key that is not held changes nothing.
void Window::noteKey(Event::KeyType key, bool down) {
  const auto it = std::find(heldKeys.begin(), heldKeys.end(), key);
  if(down && it == heldKeys.end() && key != Event::K_NoKey)
    heldKeys.push_back(key);
  else if(!down && it != heldKeys.end())
    heldKeys.erase(it);
}

void Window::mouseWheel(int x, int y, int delta, uint8_t modifier) {
  hideToolTip();
  input->mouseWheel(clampCoord(x), clampCoord(y), delta, normaliseModifier(modifier));
}

namespace {

// Only the code is replaced, the event still goes out: a key without a known code can still type
// its character.
Event::KeyType knownKey(Event::KeyType k) { return k < Event::K_Last ? k : Event::K_NoKey; }

// Ctrl and Alt turn a key into a command that types nothing; AltGr is how some layouts type
// characters, so it keeps them.
char32_t typedCharacter(std::string_view text, uint8_t modifier, bool altGr) {
  // Expects a normalised modifier, so that Command counts as Ctrl here. Alt with E types nothing
  // and AltGr with E types its character, but Ctrl suppresses the character even with AltGr.
  const bool command = (modifier & Event::M_Ctrl) || ((modifier & Event::M_Alt) && !altGr);
  return command ? 0 : firstCharacter(text);
}

}

void Window::keyDown(Event::KeyType key, std::string_view text, uint8_t modifier, bool altGr) {
  hideToolTip();
  const uint8_t m = normaliseModifier(modifier);
  noteKey(knownKey(key), true);
  input->key(KeyEvent::KeyDown, knownKey(key), typedCharacter(text, m, altGr), m);
}

// Leaves heldKeys alone, since the press that began the repeat has already noted the key.
void Window::keyRepeat(Event::KeyType key, std::string_view text, uint8_t modifier, bool altGr) {
  const uint8_t m = normaliseModifier(modifier);
  input->key(KeyEvent::KeyRepeat, knownKey(key), typedCharacter(text, m, altGr), m);
}

void Window::keyUp(Event::KeyType key, uint8_t modifier) {
  noteKey(knownKey(key), false);
  input->key(KeyEvent::KeyUp, knownKey(key), 0, normaliseModifier(modifier));
}

bool Window::requestClose() {
  // A window that has closed gets no second closeEvent.
  if(closed)
    return true;
  // The topmost modal dialog answers first: by default it closes and the window stays. Other
  // overlays above it (menus) may close on the way.
  for(size_t i = overlays.size(); i-- > 0;) {
    UiOverlay& o = *overlays[i];
    // A dialog that answers false passes the question to the next modal one below, and at last to
    // the window.
    if(o.isModal() && o.isVisible() && o.handleCloseRequest())
      return false;
  }
  CloseEvent e;
  WidgetRef  alive(this);
  closeEvent(e);
  // A window destroyed by its own handler counts as closed and answers true; an accepted event
  // answers false.
  if(!alive || e.isAccepted())
    return !alive;
  // Set before the check below, because this window is still in the list and would count as open.
  closed = true;
  setVisible(false);
  const auto& all  = UiRuntime::instance().windows();
  const bool  last = std::none_of(all.begin(), all.end(), [](const Window* w) { return !w->closed; });
  if(last)
    SystemApi::exit();
  return true;
}

}
