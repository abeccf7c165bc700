/*
 * Resolves addresses in a local function and in the C library to names, and checks the text that
 * lands in the caller's buffer. Lookups in the first test go through nameOf, which turns a failed
 * one into a marker, so found and not found compare as plain strings.
 */
#include "platform/os/dwflsymbolizer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

using namespace Tempest;

namespace {

__attribute__((noinline)) int probe(int x) { return x * 3 + 1; }

std::string nameOf(Symbolizer& s, uintptr_t address) {
  char name[256];
  return s.functionName(address, name, sizeof(name)) ? std::string(name) : std::string("<none>");
}

}

TEST(DwflSymbolizer, NamesFunctionsReadablyWithoutSymbolVersions) {
  DwflSymbolizer symbols;
  const auto     probeAt = reinterpret_cast<uintptr_t>(&probe);
  // Demangled, also from inside the function.
  EXPECT_EQ(nameOf(symbols, probeAt), "(anonymous namespace)::probe(int)");
  EXPECT_EQ(nameOf(symbols, probeAt + 2), "(anonymous namespace)::probe(int)");

  // The C library exports this one in two versions ("@@GLIBC_2.34"); the name is bare.
  void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  const auto attrInit = reinterpret_cast<uintptr_t>(::dlsym(libc, "pthread_attr_init"));
  ::dlclose(libc);
  ASSERT_NE(attrInit, 0u);
  EXPECT_EQ(nameOf(symbols, attrInit), "pthread_attr_init");

  EXPECT_EQ(nameOf(symbols, 16), "<none>");
}

TEST(DwflSymbolizer, LongNamesAreCutToTheBuffer) {
  DwflSymbolizer symbols;
  char           name[8];
  // A cut name still counts as found: eight bytes hold seven characters and the terminating NUL.
  ASSERT_TRUE(symbols.functionName(reinterpret_cast<uintptr_t>(&probe), name, sizeof(name)));
  EXPECT_STREQ(name, "(anonym");
}
