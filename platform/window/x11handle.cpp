/*
 * Reads an SDL window's X11 id, first stamping the query with the header version SDL requires.
 */
#include "platform/window/x11handle.h"

#include <SDL2/SDL_syswm.h>

namespace Tempest {

uint64_t x11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if(SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    return uint64_t(info.info.x11.window);
  return 0;
}

}
