#include "platform/core/dir.h"
#include "platform/core/errors.h"
#include "platform/core/file.h"
#include "platform/core/textcodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Tempest;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("zorva-file-test-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

}

TEST(RFile, MissingFileThrowsSystemCategoryError) {
  try {
    RFile f("/nonexistent/zorva/file.txt");
    FAIL() << "no exception";
  }
  catch(const std::system_error& e) {
    EXPECT_EQ(&e.code().category(), &SystemErrCategory::instance());
    EXPECT_EQ(e.code().value(), int(SystemErrc::UnableToOpenFile));
  }
}

TEST(RFile, WFileReplacesAndRFileReadsBack) {
  TempDir d;
  const auto p = d.path / "a.bin";
  {
    WFile w(p);
    w.write("long old content", 16);
  }
  {
    WFile w(p);
    EXPECT_EQ(w.write("new", 3), 3u);
    EXPECT_TRUE(w.flush());
  }
  RFile r(p);
  EXPECT_EQ(r.size(), 3u);
  char buf[8] = {};
  EXPECT_EQ(r.read(buf, sizeof(buf)), 3u);
  EXPECT_EQ(std::string(buf), "new");
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(r.unget(2), 2u);
  EXPECT_EQ(r.read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "ew");
}

TEST(RFile, DirectoryIsNotAFile) {
  TempDir d;
  EXPECT_THROW(RFile r(d.path), std::system_error);
}

TEST(MemDevices, WriterAppendsAndReaderStepsBack) {
  std::vector<uint8_t> bytes = {9};
  MemWriter            w(bytes);
  w.write("abc", 3);
  ASSERT_EQ(bytes.size(), 4u);

  MemReader r(bytes);
  uint8_t   b[4];
  EXPECT_EQ(r.read(b, 2), 2u);
  EXPECT_EQ(r.unget(5), 2u);
  EXPECT_EQ(r.skip(10), 4u);
  EXPECT_EQ(r.read(b, 1), 0u);
}

TEST(Dir, ScanListsSortedEntriesWithTypesAndDoesNotFollowLinks) {
  TempDir d;
  std::ofstream(d.path / "b.txt") << "x";
  std::ofstream(d.path / "a.txt") << "y";
  fs::create_directory(d.path / "sub");
  fs::create_directory_symlink(d.path, d.path / "loop");

  std::vector<std::pair<std::string, int>> seen;
  EXPECT_TRUE(Dir::scan(d.path, [&](const std::string& n, Dir::FileType t) { seen.emplace_back(n, int(t)); }));
  const std::vector<std::pair<std::string, int>> expected = {
    {"a.txt", Dir::FT_File}, {"b.txt", Dir::FT_File}, {"loop", Dir::FT_Link}, {"sub", Dir::FT_Dir}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(Dir::scan(d.path / "missing", [](const std::string&, Dir::FileType) {}));
}

TEST(TextCodec, RoundTripsAndReplacesBrokenSequences) {
  const std::string utf8 = "p\xC3\xA4th/\xF0\x9F\x98\x80";
  EXPECT_EQ(TextCodec::toUtf8(TextCodec::toUtf16(utf8)), utf8);
  EXPECT_EQ(TextCodec::toUtf16("\xF0\x9F\x98\x80").size(), 2u);
  EXPECT_EQ(TextCodec::toUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(TextCodec::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(ErrorCategories, AreSingletonsWithTheirCodes) {
  std::error_code g = GraphicsErrc::OutOfVideoMemory;
  EXPECT_EQ(&g.category(), &GraphicsErrCategory::instance());
  EXPECT_EQ(g.value(), 1);
  EXPECT_EQ(std::error_code(GraphicsErrc::TooLargeUbo).value(), 8);
  std::error_code s = SystemErrc::TryAgain;
  EXPECT_EQ(&s.category(), &SystemErrCategory::instance());
  EXPECT_EQ(s.value(), 2);
  EXPECT_EQ(std::error_code(SystemErrc::DiskError).value(), 3);
}
