/*
 * Checks the text of single log lines and the life of a log file. The table feeds fixed modes and
 * times to formatLine(), while the file tests open a LogFile, log through Tempest::Log and read
 * the result back after close(). Because real lines carry the current time, that comparison checks
 * the form of the time and swaps it for a placeholder.
 */
#include "app/logfile.h"
#include "tests/app/tempdir.h"
#include "tests/textshape.h"

#include <gtest/gtest.h>

#include <fstream>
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

// 32825 is 9 * 3600 + 7 * 60 + 5. Modes 7 and 9 have no letter: their prefix is "[ ]" without the
// space that follows "[D]", so only the padding of the hour separates it from the time.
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
  const TempDir  tmp;
  const fs::path p = tmp / "log.txt";
  {
    LogFile log;
    log.open(p);
    ASSERT_TRUE(log.isOpen());
    Tempest::Log::e("something failed");
    log.close();
    Tempest::Log::d("after close goes to stderr only");
  }
  const std::string text = readAll(p);
  // Each line: its mode, the time of day as "hh:mm:ss" (the hour's first digit a space before
  // ten), the message.
  const auto timeOfDay = [](std::string_view t) {
    return t.size() == 8 && (t[0] == ' ' || TextShape::isNumber(t.substr(0, 1))) &&
           TextShape::isNumber(t.substr(1, 1)) && t[2] == ':' && TextShape::isNumber(t.substr(3, 2)) && t[5] == ':' &&
           TextShape::isNumber(t.substr(6, 2));
  };
  const std::string_view expected[] = {"[D] hh:mm:ss Zorva Materials version: 0.18 [Beta]. build: 51\n",
                                       "[E] hh:mm:ss something failed\n"};
  std::string_view       rest       = text;
  for(const std::string_view line : expected) {
    // Has to stop the test when the text is too short, because the substr() and remove_prefix()
    // calls below rely on that length.
    ASSERT_GE(rest.size(), line.size()) << text;
    EXPECT_TRUE(timeOfDay(rest.substr(4, 8))) << text;
    EXPECT_EQ(std::string(rest.substr(0, 4)) + "hh:mm:ss" + std::string(rest.substr(12, line.size() - 12)), line);
    rest.remove_prefix(line.size());
  }
  // Nothing may be left after the two lines, which also shows that the message logged after
  // close() did not reach the file.
  EXPECT_TRUE(rest.empty()) << text;
}

// A failed open must neither throw nor stop later logging.
TEST(LogFile, UnopenableFileLeavesTheProgramRunningWithoutLog) {
  LogFile log;
  log.open("/nonexistent-dir/zorva/log.txt");
  EXPECT_FALSE(log.isOpen());
  Tempest::Log::d("still works");
}
