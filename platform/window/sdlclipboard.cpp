/*
 * Passes text between SDL's clipboard and the program, replacing invalid UTF-8 in both directions.
 */
#include "platform/window/sdlclipboard.h"

#include "platform/core/log.h"

#include <SDL2/SDL.h>

#include <utf8.h>

#include <string>

namespace Tempest {

std::string SdlClipboard::text() const {
  char* raw = SDL_GetClipboardText();
  if(raw == nullptr)
    return {};
  // Copied before SDL_free(), since SDL hands the buffer over to the caller.
  std::string out(raw);
  SDL_free(raw);
  return utf8::replace_invalid(out);
}

void SdlClipboard::setText(std::string_view utf8) {
  const std::string valid = utf8::replace_invalid(std::string(utf8));
  if(SDL_SetClipboardText(valid.c_str()) != 0)
    Log::e("unable to set the clipboard: ", SDL_GetError());
}

}
