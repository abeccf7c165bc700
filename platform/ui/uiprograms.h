#pragma once

#include "platform/gfx/embeddedprogram.h"

#include <span>
#include <string_view>

// The GPU programs of the 2D renderer, kept apart from the application's own table.
namespace UiPrograms {

// Sorted by name in byte order.
std::span<const EmbeddedProgram> programs();
// The program of that exact file name; throws std::runtime_error when there is none.
const EmbeddedProgram& get(std::string_view name);

}
