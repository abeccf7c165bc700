/*
 * Checks MD5 digests against known values and the form and fallback rules of machineId(). Texts go
 * through update() and come back as uppercase hex, first in one piece, then cut at many places,
 * then with digests read in between. The identifier tests write small candidate files into a
 * temporary folder and compare the resulting ids with each other, since what matters is which
 * inputs give equal ids.
 */
#include "app/foundation/md5.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes the context as const, so reading a digest cannot use it up. The returned string is built
// up to the terminator, for which the buffer has to leave room.
std::string hexOf(const Md5& md5) {
  char hex[Md5::HexDigestSize];
  md5.hexDigest(hex);
  return hex;
}

std::string md5Of(std::string_view text) {
  Md5 md5;
  md5.update(text.data(), text.size());
  return hexOf(md5);
}

struct Vector {
    std::string text;
    const char* digest;
};

class Md5Vectors : public ::testing::TestWithParam<Vector> {};

}

TEST_P(Md5Vectors, MatchesReference) { EXPECT_EQ(md5Of(GetParam().text), GetParam().digest); }

// The test suite of RFC 1321, then lengths around the padding and block boundaries.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Vectors,
    ::testing::Values(Vector{"", "D41D8CD98F00B204E9800998ECF8427E"}, Vector{"a", "0CC175B9C0F1B6A831C399E269772661"},
                      Vector{"abc", "900150983CD24FB0D6963F7D28E17F72"},
                      Vector{"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
                      Vector{"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
                      Vector{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                             "D174AB98D277D9F5A5611C2C9F419D9F"},
                      Vector{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                             "57EDF4A22BE3C955AC49DA2E2107B67A"}));

// Padding adds one marker byte and eight length bytes to reach a multiple of 64. 55 + 9 = 64 still
// fits one block, while 56 spills into a second; 119 and 120 are the same edge one block later.
// 63, 64 and 65 surround the block size itself.
INSTANTIATE_TEST_SUITE_P(Boundaries, Md5Vectors,
                         ::testing::Values(Vector{std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
                                           Vector{std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
                                           Vector{std::string(57, 'a'), "652B906D60AF96844EBD21B674F35E93"},
                                           Vector{std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
                                           Vector{std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
                                           Vector{std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
                                           Vector{std::string(119, 'a'), "8A7BD0732ED6A28CE75F6DABC90E1613"},
                                           Vector{std::string(120, 'a'), "5F61C0CCAD4CAC44C75FF505E1F1E537"},
                                           Vector{std::string(128, 'a'), "E510683B3F5FFE4093D021808BC6FF70"}));

TEST(Md5, SplitUpdatesGiveTheSameDigest) {
  std::vector<uint8_t> data;
  for(int r = 0; r < 3; ++r)
    for(int i = 0; i < 256; ++i)
      data.push_back(uint8_t(i));
  // Digest of the 768 bytes built above, three runs of 0 to 255.
  const std::string whole = "E6899EAAF06FD702F3ED3F988EB19362";

  // Every pair of cut points within the first two blocks, the rest in one piece.
  for(size_t a = 0; a <= 130; ++a)
    for(size_t b = a; b <= 130; b += 7) {
      // A fresh context for each split. With a = 60 and b = 67 the second update completes the
      // first block with 4 bytes and carries 3 over; with a = b it is empty and must change
      // nothing.
      Md5 md5;
      md5.update(data.data(), a);
      md5.update(data.data() + a, b - a);
      md5.update(data.data() + b, data.size() - b);
      ASSERT_EQ(hexOf(md5), whole) << a << " " << b;
    }

  // The other extreme: the block buffer fills one byte at a time, twelve blocks long.
  Md5 bytewise;
  for(uint8_t byte : data)
    bytewise.update(&byte, 1);
  EXPECT_EQ(hexOf(bytewise), whole);
}

TEST(Md5, DigestLeavesTheContextOpen) {
  Md5 md5;
  md5.update("ab", 2);
  EXPECT_EQ(hexOf(md5), md5Of("ab"));
  // The repeated read shows that finishing a digest leaves no padding behind in the context;
  // otherwise this value and the one after adding "c" would differ.
  EXPECT_EQ(hexOf(md5), md5Of("ab"));
  md5.update("c", 1);
  EXPECT_EQ(hexOf(md5), "900150983CD24FB0D6963F7D28E17F72");

  uint8_t raw[Md5::DigestSize];
  md5.digest(raw);
  // The raw bytes come in the order of the hex text, which starts with 90 and ends with 72.
  EXPECT_EQ(raw[0], 0x90);
  EXPECT_EQ(raw[15], 0x72);
}

namespace {

class MachineIdFiles : public ::testing::Test {
  protected:
    TempDir  tmp;
    // Initialized from tmp, so it must stay declared after it.
    fs::path dir = tmp.path();

    fs::path file(const char* name, const std::string& content) {
      const fs::path p = dir / name;
      // The unnamed stream closes at the end of the statement, so the content is on file before
      // the path is handed out.
      std::ofstream(p, std::ios::binary) << content;
      return p;
    }

    static std::string idFrom(std::initializer_list<fs::path> files) {
      char id[Md5::HexDigestSize];
      // The span points into the storage of the initializer list, which lives until the caller's
      // statement ends. An empty list gives an empty span.
      machineId(id, std::span<const fs::path>(files.begin(), files.size()));
      return id;
    }
};

void expectIdForm(const std::string& id) {
  ASSERT_EQ(id.size(), 32u);
  for(char c : id)
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
  // Whatever the source of the identifier, its last digit is fixed at 0, so only 31 digits can
  // vary.
  EXPECT_EQ(id.back(), '0');
}

}

TEST_F(MachineIdFiles, DependsOnTheMachineIdAndFallsBackInOrder) {
  const fs::path first   = file("first", "0123456789abcdef0123456789abcdef\n");
  const fs::path second  = file("second", "fedcba9876543210fedcba9876543210\n");
  const fs::path missing = dir / "missing";

  const std::string a = idFrom({first});
  expectIdForm(a);
  EXPECT_EQ(idFrom({first}), a);
  // A missing file is skipped, and the first usable one decides: adding a second file after it
  // changes nothing.
  EXPECT_EQ(idFrom({missing, first}), a);
  EXPECT_EQ(idFrom({first, second}), a);

  const std::string b = idFrom({second});
  expectIdForm(b);
  EXPECT_NE(a, b);
}

TEST_F(MachineIdFiles, UnreadableOrMalformedIdStillGivesAnIdentifier) {
  // The identifier made when no file is usable serves as the reference below. Too few digits, a
  // "g" in the last of 32 places, a folder in place of a file and an empty list must all end in
  // this same fallback.
  const std::string none = idFrom({dir / "missing"});
  expectIdForm(none);
  EXPECT_EQ(idFrom({}), none);
  EXPECT_EQ(idFrom({file("short", "0123")}), none);
  EXPECT_EQ(idFrom({file("bad", "0123456789abcdef0123456789abcdeg\n")}), none);
  EXPECT_EQ(idFrom({dir}), none);
}

TEST(MachineId, IsStableOnThisComputer) {
  char a[Md5::HexDigestSize];
  char b[Md5::HexDigestSize];
  machineId(a);
  machineId(b);
  expectIdForm(a);
  EXPECT_EQ(std::string(a), std::string(b));
}
