#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace TestEnv {

// True when the CI variable is set to anything but "", "0" or "false".
inline bool inCi() {
  const char* ci = std::getenv("CI");
  if(ci == nullptr)
    return false;
  const std::string_view v(ci);
  return !v.empty() && v != "0" && v != "false";
}

}

// A missing prerequisite (a Vulkan driver, an X server, a tool) skips the test on a developer's
// machine; under CI it fails the test with the reason, so that a green run means every test ran.
#define SKIP_OR_FAIL_IN_CI(why)                                                                                        \
  do {                                                                                                                 \
    if(::TestEnv::inCi())                                                                                              \
      GTEST_FAIL() << "missing in CI: " << (why);                                                                      \
    else                                                                                                               \
      GTEST_SKIP() << (why);                                                                                           \
  } while(0)
