#pragma once

#include "shaders/programs.h"

#include <cstdint>
#include <span>

// The GPU programs compiled into the executable, found by exact file name
// ("node.vert.sprv", "readpixel.comp.sprv", ...). Nothing is read from disk at run time.
class EmbeddedShaders {
  public:
    struct Blob {
        const void* data = nullptr;
        uint64_t    size = 0;
    };

    // The program of that exact name (case-sensitive, whole string). A name that is not in the
    // table is logged and throws std::runtime_error with an empty message.
    static Blob get(const char* fileName);

    // Every program, in byte order of the names.
    static std::span<const EmbeddedProgram> table();
};
