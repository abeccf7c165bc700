/*
 * Turns code addresses of the running process into readable function names with elfutils' libdwfl.
 * The constructor records the modules mapped at that moment, so libraries loaded later are unknown
 * to it. Each lookup goes from address to module to symbol, then drops the version suffix and
 * demangles. If setup fails, the handle stays null and lookups return false.
 */
#include "platform/os/dwflsymbolizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <string>
#include <unistd.h>

namespace Tempest {

namespace {

char* debuginfoPath = nullptr;

// libdwfl keeps a pointer to this table, so it must outlive every session.
const Dwfl_Callbacks callbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &debuginfoPath,
};

// Needs a capacity of at least 1, as capacity - 1 would wrap at 0; functionName ensures that. A
// capacity of 8 keeps 7 characters.
void copyCut(char* out, size_t capacity, const char* text, size_t length) {
  const size_t n = std::min(length, capacity - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}

DwflSymbolizer::DwflSymbolizer() {
  dwfl = dwfl_begin(&callbacks);
  if(dwfl == nullptr)
    return;
  if(dwfl_linux_proc_report(dwfl, ::getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
    dwfl_end(dwfl);
    dwfl = nullptr;
  }
}

DwflSymbolizer::~DwflSymbolizer() {
  if(dwfl != nullptr)
    dwfl_end(dwfl);
}

bool DwflSymbolizer::functionName(uintptr_t address, char* out, size_t capacity) {
  if(dwfl == nullptr || capacity == 0)
    return false;
  Dwfl_Module* module = dwfl_addrmodule(dwfl, Dwarf_Addr(address));
  if(module == nullptr)
    return false;
  const char* name = dwfl_module_addrname(module, Dwarf_Addr(address));
  if(name == nullptr || *name == '\0')
    return false;

  // The symbol version ("memcpy@@GLIBC_2.14") is not part of the function's name.
  const char*       at   = std::strchr(name, '@');
  const std::string bare = at != nullptr ? std::string(name, at) : std::string(name);

  int         status    = 0;
  char*       demangled = abi::__cxa_demangle(bare.c_str(), nullptr, nullptr, &status);
  // Plain C names fail to demangle and are shown unchanged. shown may point into demangled, so the
  // free has to follow the copy.
  const char* shown     = (status == 0 && demangled != nullptr) ? demangled : bare.c_str();
  copyCut(out, capacity, shown, std::strlen(shown));
  std::free(demangled);
  return true;
}

}
