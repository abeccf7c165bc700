#pragma once

#include <cstddef>
#include <cstdint>

namespace Tempest {

// Names the function that holds a code address.
class Symbolizer {
  public:
    virtual ~Symbolizer() = default;
    // Writes the readable (demangled) name into out, cut to fit and NUL-terminated;
    // false when no symbol covers the address.
    virtual bool functionName(uintptr_t address, char* out, size_t capacity) = 0;
};

}
