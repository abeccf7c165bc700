/*
 * Writes archives through ZipWriter into a temporary folder and reads them back with minizip, so
 * the checks rest on what a separate reader finds in the file. Each round trip must end the
 * writer, by close or by destruction, before readZip opens the path, because a zip's directory of
 * entries is written last. The tests cover entry order, the choice between storing and deflating,
 * an export cut short by an exception, and the errors reported when the file cannot be created or
 * filled.
 */
#include "jobs/zipwriter.h"

#include "tests/app/tempdir.h"

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ZipEntry {
    std::string name;
    uLong       method = 0;
    std::string data;
};

// Every entry of the archive in file order, its data read with the CRC checked.
std::vector<ZipEntry> readZip(const std::filesystem::path& path) {
  std::vector<ZipEntry> out;
  unzFile               zf = unzOpen64(path.c_str());
  if(zf == nullptr) {
    ADD_FAILURE() << "not a readable archive: " << path;
    return out;
  }
  for(int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
    unz_file_info64 info{};
    // Zeroed, so a name of up to 511 characters ends in a null byte.
    char            name[512] = {};
    EXPECT_EQ(unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
    ZipEntry e{name, info.compression_method, std::string(info.uncompressed_size, '\0')};
    EXPECT_EQ(unzOpenCurrentFile(zf), UNZ_OK);
    if(!e.data.empty()) {
      EXPECT_EQ(unzReadCurrentFile(zf, e.data.data(), unsigned(e.data.size())), int(e.data.size()));
    }
    // minizip compares the CRC only once the entry has been read to its end, so the full-length
    // read above is what makes this check count.
    EXPECT_EQ(unzCloseCurrentFile(zf), UNZ_OK) << "CRC of " << name;
    out.push_back(std::move(e));
  }
  unzClose(zf);
  return out;
}

std::vector<std::string> namesOf(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for(const auto& e : entries)
    names.push_back(e.name);
  return names;
}

}

TEST(ZipWriter, FolderEntriesPrecedeTheirFirstEntryOnce) {
  TempDir    dir;
  const auto path = dir / "out.zip";
  auto       zip  = ZipWriter::open(path.u16string());
  zip->addEntry("0123/asset", std::string("a"));
  zip->addEntry("0123/asset.meta", std::string("m"));
  zip->addEntry("a/b/c", std::vector<uint8_t>{1, 2, 3});
  // A name that already ends in a slash is its own folder entry and must appear once.
  zip->addEntry("trail/", std::string());
  ZipWriter::close(std::move(zip));

  const auto entries = readZip(path);
  EXPECT_EQ(namesOf(entries),
            (std::vector<std::string>{"0123/", "0123/asset", "0123/asset.meta", "a/", "a/b/", "a/b/c", "trail/"}));
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0].data, "");
  EXPECT_EQ(entries[1].data, "a");
  EXPECT_EQ(entries[5].data, std::string("\x01\x02\x03", 3));
}

TEST(ZipWriter, SmallEntriesAreStoredLargerOnesDeflated) {
  struct Case {
      size_t size;
      uLong  method;
  };
  // 255 and 256 sit on either side of the switch to deflate.
  const Case               cases[] = {{0, 0}, {255, 0}, {256, Z_DEFLATED}, {70000, Z_DEFLATED}};
  TempDir                  dir;
  const auto               path = dir / "sizes.zip";
  auto                     zip  = ZipWriter::open(path.u16string());
  std::vector<std::string> written;
  for(const auto& c : cases) {
    // The pattern repeats every 251 bytes, a prime, so a block misplaced by a power of two would
    // not match.
    std::string data(c.size, '\0');
    for(size_t i = 0; i < data.size(); ++i)
      data[i] = char((i * 7) % 251);
    zip->addEntry(("e" + std::to_string(c.size)).c_str(), data);
    written.push_back(data);
  }
  ZipWriter::close(std::move(zip));

  const auto entries = readZip(path);
  // The names hold no slash, so no folder entries are added and entry i belongs to case i.
  ASSERT_EQ(entries.size(), std::size(cases));
  for(size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(cases[i].size);
    EXPECT_EQ(entries[i].method, cases[i].method);
    EXPECT_EQ(entries[i].data, written[i]);
  }
}

TEST(ZipWriter, AnArchiveLeftByAnErrorIsStillFinalised) {
  TempDir    dir;
  const auto path = dir / "cut.zip";
  try {
    // Declared inside the try block, so unwinding destroys the writer before the archive is read.
    auto zip = ZipWriter::open(path.u16string());
    zip->addEntry("kept/one", std::string(300, 'x'));
    throw std::runtime_error("export failed");
  } catch(const std::runtime_error&) {
  }
  EXPECT_EQ(namesOf(readZip(path)), (std::vector<std::string>{"kept/", "kept/one"}));
}

TEST(ZipWriter, FileErrorsAreReported) {
  TempDir dir;
  EXPECT_ANY_THROW(ZipWriter::open((dir / "missing" / "x.zip").u16string()));

  // This device opens normally but fails every write for lack of space.
  if(!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full to fill";
  auto zip = ZipWriter::open(u"/dev/full");
  // An entry reaches the file when the next one starts.
  zip->addEntry("first", std::string("data"));
  try {
    zip->addEntry("second", std::string("data"));
    ADD_FAILURE() << "a full disk was not reported";
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unable to write entry in zip archive");
  }
  try {
    ZipWriter::close(std::move(zip));
    ADD_FAILURE() << "closing onto a full disk was not reported";
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unable to write zip archive");
  }
}
