#include "app/logfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct LineCase {
    int         mode;
    std::time_t time;
    const char* expected;
};

class LogLineTable : public ::testing::TestWithParam<LineCase> {};

std::string readAll(const fs::path& p) {
  std::ifstream     in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}

TEST_P(LogLineTable, Formats) {
  const auto& c = GetParam();
  EXPECT_EQ(LogFile::formatLine(Tempest::Log::Mode(c.mode), c.time, "msg"), c.expected);
}

// 9:07:05 UTC is 32825 seconds into the day; 23:59:59 is 86399.
INSTANTIATE_TEST_SUITE_P(Lines, LogLineTable,
                         ::testing::Values(LineCase{2, 32825, "[D]  9:07:05 msg\n"},
                                           LineCase{0, 32825, "[I]  9:07:05 msg\n"},
                                           LineCase{1, 86399, "[E] 23:59:59 msg\n"},
                                           LineCase{7, 86399, "[ ]23:59:59 msg\n"},
                                           LineCase{9, 0, "[ ] 0:00:00 msg\n"}));

TEST(LogFile, WritesBannerFirstAndEveryMessageAsALine) {
  const fs::path p = fs::temp_directory_path() / ("zorva-log-" + std::to_string(::getpid()) + ".txt");
  {
    LogFile log;
    log.open(p);
    ASSERT_TRUE(log.isOpen());
    Tempest::Log::e("something failed");
    log.close();
    Tempest::Log::d("after close goes to stderr only");
  }
  const std::string text = readAll(p);
  fs::remove(p);
  const std::regex expected(
      R"(\[D\] [ 1-2][0-9]:[0-5][0-9]:[0-5][0-9] Zorva Materials version: 0\.18 \[Beta\]\. build: 51
\[E\] [ 1-2][0-9]:[0-5][0-9]:[0-5][0-9] something failed
)");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(LogFile, UnopenableFileLeavesTheProgramRunningWithoutLog) {
  LogFile log;
  log.open("/nonexistent-dir/zorva/log.txt");
  EXPECT_FALSE(log.isOpen());
  Tempest::Log::d("still works");
}
