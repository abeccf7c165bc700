/*
 * Translates SDL events into calls on the owning Window, and the owner's requests for a title,
 * icon, cursor or Vulkan surface into SDL calls. The shared session reads the queue; handle takes
 * one event at a time, sends window events on to handleWindowEvent and input to the owner, then
 * refreshes the cursor. Calls into the owner can run code that destroys it, so it is tracked while
 * an event is handled. The session pointer is held as long as the window exists, which keeps SDL
 * open for it.
 */
#include "platform/window/sdlwindow.h"

#include "platform/core/log.h"
#include "platform/image/pixmap.h"
#include "platform/ui/framepresenter.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/window.h"
#include "platform/window/sdlinput.h"
#include "platform/window/sdlsession.h"
#include "platform/window/x11handle.h"

#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <utf8.h>

#include <algorithm>
#include <stdexcept>

namespace Tempest {

namespace {

// Builds a trace line such as: key-down key=5 mod=1 text="a". The text part is left out when
// empty, as it is for key-up, which passes none.
std::string describeKey(const char* what, Event::KeyType key, std::string_view text, uint8_t mod) {
  std::string s = std::string(what) + " key=" + std::to_string(int(key)) + " mod=" + std::to_string(int(mod));
  if(!text.empty())
    s += " text=\"" + std::string(text) + "\"";
  return s;
}

}

// The session is acquired before the window is created because SDL has to be open by then. If
// creation fails, the throw drops this reference, which closes a session opened just for this
// call.
std::unique_ptr<SdlWindow> SdlWindow::create(ShowMode mode, std::string_view title, int w, int h) {
  auto     session = SdlSession::acquire();
  uint32_t flags   = SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if(mode == Maximized)
    flags |= SDL_WINDOW_MAXIMIZED;
  else if(mode == Minimized)
    flags |= SDL_WINDOW_MINIMIZED;
  // SDL wants a terminated UTF-8 string, while a string_view may lack the terminator and may hold
  // broken sequences, so the title is copied and repaired first.
  const std::string name = utf8::replace_invalid(std::string(title));
  SDL_Window*       win  = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if(win == nullptr)
    throw std::runtime_error(std::string("unable to create the window: ") + SDL_GetError());
  return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(session), win));
}

SdlWindow* SdlWindow::find(uint64_t nativeHandle) {
  // Only a session that is already open can hold the window.
  auto s = SdlSession::acquireIfOpen();
  return s ? s->findByHandle(nativeHandle) : nullptr;
}

// Takes ownership of the SDL window. The handle is stored before the window joins the session, so
// the session never holds one whose handle is still unset.
SdlWindow::SdlWindow(std::shared_ptr<SdlSession> s, SDL_Window* w) : session(std::move(s)), window(w) {
  x11Window = x11WindowOf(window);
  session->add(this);
}

// The window leaves the session first, so no event or lookup can reach it while it is torn down.
// The session member is released only after this body has run, so SDL is still open for these
// calls.
SdlWindow::~SdlWindow() {
  session->remove(this);
  releaseCapture();
  for(SDL_Cursor* c : cursors)
    if(c != nullptr)
      SDL_FreeCursor(c);
  SDL_DestroyWindow(window);
}

uint32_t SdlWindow::sdlId() const { return SDL_GetWindowID(window); }

uint64_t SdlWindow::createVulkanSurface(void* vkInstance) {
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if(SDL_Vulkan_CreateSurface(window, static_cast<VkInstance>(vkInstance), &surface) != SDL_TRUE)
    throw std::runtime_error(std::string("unable to create a Vulkan surface for the window: ") + SDL_GetError());
  // The surface is handed over as a plain integer; this class neither keeps nor destroys it.
  return uint64_t(surface);
}

// A hidden window counts as minimised too, since neither has anything to draw on.
bool SdlWindow::isMinimized() const {
  return (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void SdlWindow::drawableSize(uint32_t& w, uint32_t& h) const {
  if(isMinimized()) {
    w = h = 0;
    return;
  }
  int dw = 0, dh = 0;
  SDL_Vulkan_GetDrawableSize(window, &dw, &dh);
  // Clamped before the cast, as -1 would turn into 4294967295.
  w = uint32_t(std::max(dw, 0));
  h = uint32_t(std::max(dh, 0));
}

void SdlWindow::setTitle(std::string_view utf8Title) {
  const std::string name = utf8::replace_invalid(std::string(utf8Title));
  SDL_SetWindowTitle(window, name.c_str());
}

void SdlWindow::setIcon(const Pixmap& picture) {
  if(picture.isEmpty())
    return;
  const Pixmap rgba = TextureAtlas::toRgba8(picture);
  // The surface borrows the pixels of rgba, which must stay alive until it is freed. Four bytes a
  // pixel give the pitch: a picture 64 wide has rows of 256 bytes.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(rgba.data()), int(rgba.w()), int(rgba.h()), 32,
                                                      int(rgba.w() * 4), SDL_PIXELFORMAT_RGBA32);
  if(s == nullptr) {
    Log::e("unable to set the window icon: ", SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

void SdlWindow::setCursor(CursorShape shape) {
  if(shape == shownCursor)
    return;
  // Recorded before the shape is applied, so a cursor that cannot be created is not tried again
  // after every event, only once the shape changes.
  shownCursor                 = shape;
  const SDL_SystemCursor kind = SdlInput::systemCursor(shape);
  // This value means that no cursor is shown. It is also one past the end of cursors, so the
  // return has to come before the array is indexed.
  if(kind == SDL_NUM_SYSTEM_CURSORS) {
    SDL_ShowCursor(SDL_DISABLE);
    cursorHidden = true;
    return;
  }
  if(cursorHidden) {
    SDL_ShowCursor(SDL_ENABLE);
    cursorHidden = false;
  }
  // Each system cursor is created on first use and kept until the destructor. If creation fails,
  // the previous cursor stays.
  if(cursors[kind] == nullptr)
    cursors[kind] = SDL_CreateSystemCursor(kind);
  if(cursors[kind] != nullptr)
    SDL_SetCursor(cursors[kind]);
}

void SdlWindow::processInput() { session->pump(); }

void SdlWindow::note(const std::string& line) const {
  // Calling an empty std::function throws, and the trace is optional.
  if(trace)
    trace(line);
}

void SdlWindow::releaseCapture() {
  if(captured) {
    SDL_CaptureMouse(SDL_FALSE);
    captured = false;
  }
}

void SdlWindow::updateCursor() {
  if(Window* w = owner())
    setCursor(w->currentCursor());
}

void SdlWindow::handle(const SDL_Event& e, std::string_view typed) {
  Window* w = owner();
  if(w == nullptr)
    return;
  // The calls below may destroy the owner, so alive is tested before w is used again.
  WidgetRef alive(w);
  switch(e.type) {
  case SDL_WINDOWEVENT:
    handleWindowEvent(e.window);
    break;
  case SDL_KEYDOWN: {
    const Event::KeyType key = SdlInput::keyOf(e.key.keysym);
    const uint8_t        mod = SdlInput::modifiersOf(e.key.keysym.mod);
    const bool           gr  = SdlInput::isAltGr(e.key.keysym.mod);
    note(describeKey(e.key.repeat ? "key-repeat" : "key-down", key, typed, mod));
    if(e.key.repeat)
      w->keyRepeat(key, typed, mod, gr);
    else
      w->keyDown(key, typed, mod, gr);
    break;
  }
  case SDL_KEYUP: {
    const Event::KeyType key = SdlInput::keyOf(e.key.keysym);
    const uint8_t        mod = SdlInput::modifiersOf(e.key.keysym.mod);
    note(describeKey("key-up", key, {}, mod));
    w->keyUp(key, mod);
    break;
  }
  case SDL_TEXTINPUT: {
    // Text without a key of its own (a character the keyboard map lacks, an input method).
    const uint16_t mod = uint16_t(SDL_GetModState());
    note(describeKey("key-down", Event::K_NoKey, e.text.text, SdlInput::modifiersOf(mod)));
    w->keyDown(Event::K_NoKey, e.text.text, SdlInput::modifiersOf(mod), SdlInput::isAltGr(mod));
    break;
  }
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    const MouseButton b = SdlInput::buttonOf(e.button.button);
    // A button without a counterpart is dropped before it can start a capture.
    if(b == ButtonNone)
      break;
    const bool    down = e.type == SDL_MOUSEBUTTONDOWN;
    const uint8_t mod  = SdlInput::modifiersOf(uint16_t(SDL_GetModState()));
    note(std::string(down ? "mouse-down" : "mouse-up") + " button=" + std::to_string(int(b)) +
         " x=" + std::to_string(e.button.x) + " y=" + std::to_string(e.button.y) + " mod=" + std::to_string(int(mod)));
    if(down) {
      // Held until every button is up, so a drag leaving the window keeps its moves.
      if(!captured && SDL_CaptureMouse(SDL_TRUE) == 0)
        captured = true;
      w->mouseDown(e.button.x, e.button.y, b, mod);
    } else {
      w->mouseUp(e.button.x, e.button.y, b, mod);
      // SDL returns a mask of the buttons still held: with left and right down, releasing left
      // keeps the capture until right is up too.
      if(alive && SDL_GetMouseState(nullptr, nullptr) == 0)
        releaseCapture();
    }
    break;
  }
  case SDL_MOUSEMOTION:
    w->mouseMove(e.motion.x, e.motion.y, SdlInput::modifiersOf(uint16_t(SDL_GetModState())));
    break;
  case SDL_MOUSEWHEEL: {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const int     delta = SdlInput::wheelDelta(e.wheel);
    const uint8_t mod   = SdlInput::modifiersOf(uint16_t(SDL_GetModState()));
    note("wheel delta=" + std::to_string(delta) + " x=" + std::to_string(x) + " y=" + std::to_string(y));
    w->mouseWheel(x, y, delta, mod);
    break;
  }
  default:
    break;
  }
  // alive is tested first, in case this object went away with its owner; the second test covers an
  // owner that was replaced.
  if(alive && owner() == w)
    updateCursor();
}

// Called only from handle, which has already made sure that there is an owner.
void SdlWindow::handleWindowEvent(const SDL_WindowEvent& e) {
  Window* w = owner();
  switch(e.event) {
  case SDL_WINDOWEVENT_SIZE_CHANGED: {
    uint32_t dw = 0, dh = 0;
    drawableSize(dw, dh);
    note("resize w=" + std::to_string(dw) + " h=" + std::to_string(dh));
    // A minimised window measures 0 by 0. The owner then keeps its last size, though the presenter
    // is still reset.
    if(dw > 0 && dh > 0)
      w->resize(int(dw), int(dh));
    if(FramePresenter* p = w->presenter())
      p->requestReset();
    w->update();
    break;
  }
  case SDL_WINDOWEVENT_EXPOSED:
    note("expose");
    w->update();
    break;
  case SDL_WINDOWEVENT_MINIMIZED:
    note("minimize");
    break;
  case SDL_WINDOWEVENT_HIDDEN:
    note("hide");
    break;
  case SDL_WINDOWEVENT_SHOWN:
  case SDL_WINDOWEVENT_RESTORED:
  case SDL_WINDOWEVENT_MAXIMIZED:
    note(e.event == SDL_WINDOWEVENT_SHOWN ? "show" : e.event == SDL_WINDOWEVENT_RESTORED ? "restore" : "maximize");
    w->update();
    break;
  case SDL_WINDOWEVENT_LEAVE:
    // The pointer left: nothing stays hovered, unless a drag holds the mouse (it is captured
    // and keeps receiving moves).
    if(SDL_GetMouseState(nullptr, nullptr) == 0)
      w->mouseMove(-1, -1);
    break;
  case SDL_WINDOWEVENT_FOCUS_GAINED:
    note("focus-in");
    break;
  case SDL_WINDOWEVENT_FOCUS_LOST:
    note("focus-out");
    // The button may be released where this window never hears of it, so the capture ends now
    // instead of waiting for the button to come up.
    releaseCapture();
    w->focusLost();
    break;
  case SDL_WINDOWEVENT_CLOSE:
    note("close");
    w->requestClose();
    break;
  default:
    break;
  }
}

}
