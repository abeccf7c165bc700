#pragma once

#include <cstddef>
#include <cstdint>

// One SPIR-V module compiled from GLSL at build time and linked into the executable; each
// program table (the application's, the 2D renderer's) is a sorted array of these.
struct EmbeddedProgram {
    const char*     name; // the GLSL file name + ".sprv", e.g. "node.vert.sprv"
    const uint32_t* words;
    size_t          size; // in bytes
};
