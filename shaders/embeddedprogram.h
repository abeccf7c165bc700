#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// One SPIR-V module compiled from our GLSL at build time.
struct EmbeddedProgram {
    const char*     name; // the GLSL file name + ".sprv", e.g. "node.vert.sprv"
    const uint32_t* words;
    size_t          size; // in bytes
};

namespace Shaders {

// Every program of shaders/, sorted by name in byte order.
std::span<const EmbeddedProgram> programs();

}
