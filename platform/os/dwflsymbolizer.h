#pragma once

#include "platform/os/symbolizer.h"

struct Dwfl;

namespace Tempest {

// Symbols of this process's modules through elfutils' libdw: symbol tables of the files
// and their separate debug information where installed. It allocates and takes locks, so
// the crash handler runs it only in a forked child process, never in the handler itself.
class DwflSymbolizer final : public Symbolizer {
  public:
    DwflSymbolizer();
    ~DwflSymbolizer() override;
    DwflSymbolizer(const DwflSymbolizer&)            = delete;
    DwflSymbolizer& operator=(const DwflSymbolizer&) = delete;

    bool functionName(uintptr_t address, char* out, size_t capacity) override;

  private:
    Dwfl* dwfl = nullptr;
};

}
