#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tempest {

// The files mapped into this process (executable, shared libraries) with their address
// ranges, read from /proc/self/maps. Capturing and looking up are async-signal-safe:
// system calls and fixed buffers only. The object is large; give it static storage: every
// member starts zeroed, so that it is initialised at compile time and its pages stay untouched
// until the first capture.
class ModuleMap final {
  public:
    struct Module {
        // The module's file as the kernel names it.
        std::string_view path;
        // Address at which its first mapping (the ELF header) starts; code addresses minus
        // this base do not change from run to run.
        uintptr_t base = 0;
    };

    // Replaces the content with the current mappings; false when they cannot be read.
    bool capture();
    // The module holding the address, or nullptr (an anonymous mapping or no mapping).
    const Module* find(uintptr_t address) const;

    static constexpr size_t MaxText     = 1 << 20;
    static constexpr size_t MaxMappings = 8192;

  private:
    struct Mapping {
        uintptr_t begin = 0;
        uintptr_t end   = 0;
        Module    module;
    };

    char    text[MaxText] = {};
    Mapping mappings[MaxMappings];
    size_t  count = 0;
};

}
