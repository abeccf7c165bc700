// The tests' temporary folders: a death test's child, which dies inside its test, leaves none.

#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The folders below the test temporary folder whose names start with `prefix`.
size_t foldersStartingWith(const std::string& prefix) {
  size_t n = 0;
  for(const auto& e : std::filesystem::directory_iterator(::testing::TempDir()))
    if(e.path().filename().string().rfind(prefix, 0) == 0)
      ++n;
  return n;
}

}

TEST(TempDirDeathTest, AChildsFoldersGoWithItsParents) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string children = "zorva-" + std::to_string(::getpid()) + "-death-";
  {
    TempDir parent;
    EXPECT_DEATH(
        {
          TempDir made;
          made.write("f", "x");
          std::abort();
        },
        "");
    EXPECT_GT(foldersStartingWith(children), 0u) << "the child made its folders named after its parent";
  }
  EXPECT_EQ(foldersStartingWith(children), 0u) << "the child's folders outlived its parent's";
}
