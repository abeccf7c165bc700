#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

namespace Tempest {

// The X11 window id of an SDL window; 0 on another window system. Kept in a file of its own:
// the X11 headers define macros (CursorShape, None, Status) that clash with the runtime's names.
uint64_t x11WindowOf(SDL_Window* window);

}
