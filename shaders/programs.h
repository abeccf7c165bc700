#pragma once

#include "platform/gfx/embeddedprogram.h"

#include <span>

namespace Shaders {

// Every program of shaders/, sorted by name in byte order.
std::span<const EmbeddedProgram> programs();

}
