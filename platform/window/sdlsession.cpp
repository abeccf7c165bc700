#include "platform/window/sdlsession.h"

#include "platform/ui/systemapi.h"
#include "platform/window/sdlclipboard.h"
#include "platform/window/sdlwindow.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Tempest {

namespace {

// The session lives as long as one of its windows: SDL itself is process-wide state, so a
// second session could not own it.
std::weak_ptr<SdlSession>& current() {
  static std::weak_ptr<SdlSession> s;
  return s;
}

}

std::shared_ptr<SdlSession> SdlSession::acquire() {
  if(auto s = current().lock())
    return s;
  std::shared_ptr<SdlSession> s(new SdlSession());
  current() = s;
  return s;
}

std::shared_ptr<SdlSession> SdlSession::acquireIfOpen() { return current().lock(); }

SdlSession::SdlSession() {
  // Keep the screen saver and the compositor as they are: this is an editor, not a game.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // A click that focuses the window also reaches the widget under it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Only a window system will do: left to itself SDL falls back to its offscreen driver, whose
  // windows nobody sees. A driver the user chose through SDL_VIDEODRIVER is taken as it is.
  std::string why;
  bool        opened = false;
  if(const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen != nullptr && *chosen != '\0') {
    opened = SDL_Init(SDL_INIT_VIDEO) == 0;
    if(!opened)
      why = SDL_GetError();
  } else {
    for(const char* driver : {"x11", "wayland"}) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
      if(SDL_Init(SDL_INIT_VIDEO) == 0) {
        opened = true;
        break;
      }
      why += std::string(why.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
  }
  if(!opened) {
    const char* display = std::getenv("DISPLAY");
    SDL_Quit();
    throw std::runtime_error(
        std::string("unable to open the display") +
        (display != nullptr ? std::string(" \"") + display + "\"" : std::string(" (DISPLAY is not set)")) + ": " + why);
  }
  wakeEvent = SDL_RegisterEvents(1);
  if(wakeEvent == uint32_t(-1)) {
    SDL_Quit();
    throw std::runtime_error("unable to register the event loop's wake-up event with SDL");
  }
  SDL_StartTextInput();
  SystemApi::setClipboard(std::make_unique<SdlClipboard>());
  Application::setLoopWaiter(this);
}

SdlSession::~SdlSession() {
  // After this no other thread can reach wake().
  Application::setLoopWaiter(nullptr);
  SystemApi::setClipboard(nullptr);
  SDL_Quit();
}

void SdlSession::wait(uint64_t timeoutMs) {
  ++waitCount;
  if(timeoutMs >= uint64_t(INT_MAX))
    SDL_WaitEvent(nullptr);
  else
    SDL_WaitEventTimeout(nullptr, int(timeoutMs));
}

void SdlSession::wake() {
  SDL_Event e = {};
  e.type      = wakeEvent;
  SDL_PushEvent(&e);
}

void SdlSession::add(SdlWindow* w) { windows.push_back(w); }

void SdlSession::remove(SdlWindow* w) { windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end()); }

SdlWindow* SdlSession::find(uint32_t id) const {
  for(SdlWindow* w : windows)
    if(w->sdlId() == id)
      return w;
  return nullptr;
}

SdlWindow* SdlSession::findByHandle(uint64_t handle) const {
  for(SdlWindow* w : windows)
    if(handle != 0 && w->nativeHandle() == handle)
      return w;
  return nullptr;
}

void SdlSession::pump() {
  SDL_Event e;
  while(SDL_PollEvent(&e) != 0) {
    if(e.type == wakeEvent)
      continue;
    if(e.type == SDL_KEYDOWN) {
      // SDL queues the text of a key right behind its press.
      SDL_Event next;
      if(SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
         next.text.windowID == e.key.windowID) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        route(e, next.text.text);
        continue;
      }
    }
    route(e, nullptr);
  }
}

void SdlSession::route(const SDL_Event& e, const char* typed) {
  uint32_t id = 0;
  switch(e.type) {
  case SDL_WINDOWEVENT:
    id = e.window.windowID;
    break;
  case SDL_KEYDOWN:
  case SDL_KEYUP:
    id = e.key.windowID;
    break;
  case SDL_TEXTINPUT:
    id = e.text.windowID;
    break;
  case SDL_MOUSEMOTION:
    id = e.motion.windowID;
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    id = e.button.windowID;
    break;
  case SDL_MOUSEWHEEL:
    id = e.wheel.windowID;
    break;
  case SDL_QUIT:
    // The last window's close request already went to that window.
    return;
  default:
    return;
  }
  // Looked up per event: a handler may have closed a window.
  if(SdlWindow* w = find(id))
    w->handle(e, typed != nullptr ? std::string_view(typed) : std::string_view());
}

}
