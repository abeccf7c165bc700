/*
 * Checks the built-in table of UI shader programs: two entries in name order, each passing the
 * SPIR-V check, with lookup by full name handing out the table's own entry.
 */
#include "tests/platform/gfx/spirvvalidator.h"

#include "platform/ui/uiprograms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

TEST(UiPrograms, AreValidModulesFoundByExactName) {
  const auto table = UiPrograms::programs();
  ASSERT_EQ(table.size(), 2u);
  for(size_t i = 0; i < table.size(); ++i) {
    if(i > 0) {
      // Strict order also rules out duplicate names.
      EXPECT_LT(std::strcmp(table[i - 1].name, table[i].name), 0);
    }
    EXPECT_EQ(ZorvaTest::spirvProblems(table[i].words, table[i].size), "") << table[i].name;
  }
  EXPECT_EQ(&UiPrograms::get("painter.vert.sprv"), &table[1]);
  EXPECT_THROW(UiPrograms::get("painter.vert"), std::runtime_error);
  EXPECT_THROW(UiPrograms::get("node.vert.sprv"), std::runtime_error);
}
