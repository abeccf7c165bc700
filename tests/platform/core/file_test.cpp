/*
 * Checks the buffered file reader and writer, their in-memory counterparts, directory listing,
 * conversion between UTF-8 and UTF-16, and the error categories. Writers hold bytes in memory, so
 * a test flushes or ends the writer's scope before it looks at the file. The long read test drives
 * the file reader and the memory reader through the same moves and expects equal results at each
 * one.
 */
#include "platform/core/dir.h"
#include "platform/core/errors.h"
#include "platform/core/file.h"
#include "platform/core/textcodec.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Tempest;
namespace fs = std::filesystem;

namespace {}

TEST(RFile, MissingFileThrowsSystemCategoryError) {
  try {
    RFile f("/nonexistent/zorva/file.txt");
    FAIL() << "no exception";
  } catch(const std::system_error& e) {
    // Error categories compare by address, so the exception has to carry the one shared instance.
    EXPECT_EQ(&e.code().category(), &SystemErrCategory::instance());
    EXPECT_EQ(e.code().value(), int(SystemErrc::UnableToOpenFile));
  }
}

TEST(RFile, WFileReplacesAndRFileReadsBack) {
  TempDir    d;
  const auto p = d.path() / "a.bin";
  {
    WFile w(p);
    // Sixteen bytes here against three below: a final size of 3 shows that opening for writing
    // empties the file.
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

// Reads, skips and steps back across the read-ahead buffer's edges (64 KiB) and beyond it;
// every step is checked against the same moves over the bytes in memory.
TEST(RFile, BufferedMovesMatchTheBytesInMemory) {
  TempDir              d;
  const auto           p = d.path() / "pattern.bin";
  std::vector<uint8_t> bytes(300000);
  // The shifted term makes neighbouring 256-byte blocks differ: byte 0 is 0 and byte 256 is 1.
  // With the product alone both would be 0, and a position wrong by 256 would go unnoticed.
  for(size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(i * 131u + (i >> 8));
  {
    WFile w(p);
    // Small and large writes mixed, as a serializer and an image writer would.
    size_t at = 0;
    for(size_t step : {1u, 7u, 65536u, 3u, 100000u, 65535u})
      at += w.write(bytes.data() + at, step);
    EXPECT_EQ(w.write(bytes.data() + at, bytes.size() - at), bytes.size() - at);
    EXPECT_TRUE(w.flush());
  }

  enum Op { Read, Skip, Unget };
  struct Step {
      Op     op;
      size_t count;
  };
  // Reading 65535 and then 2 crosses to position 65537, and the unget of 3 goes back over that
  // edge to 65534. Skipping 1000000 from 186525 stops at the end, 300000, so the read of 5 after
  // it gets nothing; after the unget of 5, a read of 10 gets only 5.
  const Step steps[] = {
      {Read, 1},     {Read, 10},    {Unget, 11},  {Read, 65535},   {Read, 2},      {Unget, 3},
      {Skip, 65536}, {Read, 70000}, {Unget, 100}, {Read, 5},       {Unget, 80000}, {Read, 4},
      {Skip, 10},    {Read, 65536}, {Skip, 1},    {Read, 3},       {Unget, 4},     {Skip, 1000000},
      {Read, 5},     {Unget, 5},    {Read, 10},   {Unget, 300000}, {Read, 300000},
  };
  RFile     file(p);
  MemReader mem(bytes);
  for(size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    switch(s.op) {
    case Read: {
      std::vector<uint8_t> a(s.count), b(s.count);
      const size_t         n = file.read(a.data(), s.count);
      // Ends the test on a mismatch, as the comparison below relies on both buffers holding n
      // bytes.
      ASSERT_EQ(n, mem.read(b.data(), s.count));
      EXPECT_TRUE(std::equal(a.begin(), a.begin() + ptrdiff_t(n), b.begin()));
      break;
    }
    case Skip:
      EXPECT_EQ(file.skip(s.count), mem.skip(s.count));
      break;
    case Unget:
      EXPECT_EQ(file.unget(s.count), mem.unget(s.count));
      break;
    }
    EXPECT_EQ(file.remaining(), mem.remaining());
  }
}

TEST(WFile, BufferedBytesReachTheFileOnFlushAndDestruction) {
  TempDir    d;
  const auto p = d.path() / "w.bin";
  {
    WFile w(p);
    EXPECT_EQ(w.write("abc", 3), 3u);
    EXPECT_TRUE(w.flush());
    EXPECT_EQ(fs::file_size(p), 3u) << "flush hands the bytes to the system";
    EXPECT_EQ(w.write("def", 3), 3u);
    // The held "def" goes along with the move; the final size of 6 shows it was written exactly
    // once.
    WFile moved = std::move(w);
    EXPECT_EQ(w.write("x", 1), 0u) << "a moved-from file takes nothing";
  }
  EXPECT_EQ(fs::file_size(p), 6u) << "the destructor writes what is held";
}

TEST(WFile, FullDiskFailsFlushAndEveryLaterWrite) {
  if(!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  WFile w("/dev/full");
  EXPECT_EQ(w.write("abc", 3), 3u) << "held in memory";
  EXPECT_FALSE(w.flush());
  EXPECT_EQ(w.write("abc", 3), 0u);
  EXPECT_FALSE(w.flush());

  WFile                big("/dev/full");
  // Too large to be held, so the failure already shows in the count that write returns, while the
  // three bytes above failed only at the flush.
  std::vector<uint8_t> block(200000, 7);
  EXPECT_EQ(big.write(block.data(), block.size()), 0u) << "large writes go straight to the system";
  EXPECT_FALSE(big.flush());
}

TEST(RFile, DirectoryIsNotAFile) {
  TempDir d;
  EXPECT_THROW(RFile r(d.path()), std::system_error);
}

TEST(MemDevices, WriterAppendsAndReaderStepsBack) {
  std::vector<uint8_t> bytes = {9};
  MemWriter            w(bytes);
  w.write("abc", 3);
  ASSERT_EQ(bytes.size(), 4u);

  MemReader r(bytes);
  uint8_t   b[4];
  EXPECT_EQ(r.read(b, 2), 2u);
  // Only two bytes lie behind the position, so the step back ends at the start and the skip then
  // covers all four.
  EXPECT_EQ(r.unget(5), 2u);
  EXPECT_EQ(r.skip(10), 4u);
  EXPECT_EQ(r.read(b, 1), 0u);
}

TEST(Dir, ScanListsSortedEntriesWithTypesAndDoesNotFollowLinks) {
  TempDir d;
  std::ofstream(d.path() / "b.txt") << "x";
  std::ofstream(d.path() / "a.txt") << "y";
  fs::create_directory(d.path() / "sub");
  // Points at the directory being scanned, so following it would lead back to the same entries.
  fs::create_directory_symlink(d.path(), d.path() / "loop");

  std::vector<std::pair<std::string, int>> seen;
  EXPECT_TRUE(Dir::scan(d.path(), [&](const std::string& n, Dir::FileType t) { seen.emplace_back(n, int(t)); }));
  const std::vector<std::pair<std::string, int>> expected = {
      {"a.txt", Dir::FT_File}, {"b.txt", Dir::FT_File}, {"loop", Dir::FT_Link}, {"sub", Dir::FT_Dir}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(Dir::scan(d.path() / "missing", [](const std::string&, Dir::FileType) {}));
}

TEST(TextCodec, RoundTripsAndReplacesBrokenSequences) {
  const std::string utf8 = "p\xC3\xA4th/\xF0\x9F\x98\x80";
  EXPECT_EQ(TextCodec::toUtf8(TextCodec::toUtf16(utf8)), utf8);
  EXPECT_EQ(TextCodec::toUtf16("\xF0\x9F\x98\x80").size(), 2u);
  // The literal is split because a hex escape takes in every hex digit after it and would swallow
  // the b.
  EXPECT_EQ(TextCodec::toUtf16("a\xFF"
                               "b"),
            u"a\uFFFDb");
  // A high surrogate without its partner has no UTF-8 form; U+FFFD takes its place, encoded as EF
  // BF BD.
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
