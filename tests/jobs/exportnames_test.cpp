/*
 * Checks the names, texts and archives that an export for Unity is built from, without a running
 * workspace or GPU. Names go from a path to a stem, then through the sanitiser to a file name. The
 * importer texts are written into a byte vector and compared with stored fixtures, with sizes and
 * line counts pinned as well. Archives go to a temporary file and are read back with the system's
 * tar and gzip, so the writer is not judged by its own code. A device that takes only so many
 * bytes drives the error paths of both the text and archive writers.
 */
#include "jobs/exportprovider.h"
#include "jobs/exportunity.h"
#include "jobs/targzwriter.h"

#include "platform/core/file.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"
#include "tests/app/tempdir.h"
#include "tests/childdeadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A file that can't be opened gives an empty string, not an exception, so a missing fixture shows
// up as a failed text comparison.
std::string readFile(const std::string& path) {
  std::ifstream      in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fixture(const std::string& name) { return readFile(std::string(ZORVA_TEST_DATA) + "/export/" + name); }

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Counts newline characters, so a last line without one would not be counted.
size_t lineCount(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// Takes at most `limit` bytes, then nothing more.
class ShortDevice : public Tempest::ODevice {
  public:
    explicit ShortDevice(size_t limit) : limit(limit) {}
    // The short count is the only sign of failure, since flush() still succeeds. With a limit of
    // 10, two writes of 8 return 8 and then 2, and later ones return 0. `taken` never passes
    // `limit`, so the unsigned subtraction can't wrap.
    size_t write(const void*, size_t count) override {
      const size_t n = std::min(count, limit - taken);
      taken += n;
      return n;
    }
    bool flush() override { return true; }

  private:
    size_t limit;
    size_t taken = 0;
};

// The two words differ, so a text that swapped them would not match.
const UnityGuid OneTwo{1, 2};

}

// Both slash kinds end a folder, and a dot that opens the name starts no extension, which keeps
// ".hidden" whole. A path ending in a slash has an empty stem.
TEST(ExportNames, FileStemDropsFoldersAndTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"dir/robot.v2.dmat", "robot.v2"},
      {"C:\\work\\robot.dmat", "robot"},
      {"robot", "robot"},
      {"dir/.hidden", ".hidden"},
      {"dir/..", ".."},
      {".", "."},
      {"a/b/", ""},
  };
  for(const auto& [path, stem] : cases)
    EXPECT_EQ(exportFileStem(path), stem) << path;
}

TEST(ExportNames, SanitizeReplacesReservedAndControlBytesAndDropsBrokenUtf8) {
  // The inputs are std::string because one holds a NUL, which needs an explicit length. The
  // literal split before "b" keeps that letter from being read as another hex digit of \xBF.
  const std::pair<std::string, std::string> cases[] = {
      // The nine reserved bytes.
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"Body:Metal?", "Body_Metal_"},
      // Valid multi-byte UTF-8 stays byte for byte: two, three and four bytes.
      {"K\xC3\xB6rper \xE6\x9C\xBA \xF0\x9F\x98\x80", "K\xC3\xB6rper \xE6\x9C\xBA \xF0\x9F\x98\x80"},
      // A lead byte without its continuation drops; the byte after it is read on its own.
      {"a\xC3/b", "a_b"},
      {"a\xE6\x9C/b", "a_b"},
      {"x\xC3", "x"},
      {"x\xF0\x9F\x98", "x"},
      // Stray continuation bytes and bytes that lead nothing.
      {"a\x80\xBF"
       "b\xFF",
       "ab"},
      // Control bytes, NUL first among them, become "_".
      {std::string("a\0b", 3), "a_b"},
      {"line\nbreak\ttab\x1F", "line_break_tab_"},
      {"..", ".."},
  };
  for(const auto& [stem, safe] : cases) {
    EXPECT_EQ(sanitizeFileStem(stem), safe) << stem;
    EXPECT_EQ(sanitizeFileName(stem, "png"), safe + ".png") << stem;
  }
}

TEST(ExportNames, ImagesAndPackagesAreNamedByItemSetChannelAndTile) {
  // The number argument in the calls below is an index into the target's tiles, not a tile number.
  // A target with one tile gets no tile suffix; with several, index 2 here is udimOf(0, 1),
  // written as 1011.
  ExportProvider::Target body{"Body", true, {udimOf(0, 0)}};
  ExportProvider::Target tiled{"Body", true, {udimOf(0, 0), udimOf(1, 0), udimOf(0, 1)}};
  EXPECT_EQ(sanitizeFileName(imageFileStem("robot", &body, 0, "Albedo"), "png"), "robot_Body_Albedo.png");
  EXPECT_EQ(imageFileStem("robot", &tiled, 0, "Albedo"), "robot_Body_Albedo_1001");
  EXPECT_EQ(imageFileStem("robot", &tiled, 1, "Albedo"), "robot_Body_Albedo_1002");
  EXPECT_EQ(imageFileStem("robot", &tiled, 2, "Normal"), "robot_Body_Normal_1011");
  // Without a target the image stem drops the item name too, while the package stem below keeps
  // it.
  EXPECT_EQ(imageFileStem("robot", nullptr, 0, "Emmission"), "Emmission") << "a node material";
  EXPECT_EQ(packageFileStem("robot", &body, 0), "robot_Body");
  EXPECT_EQ(packageFileStem("robot", &tiled, 2), "robot_Body_1011");
  EXPECT_EQ(packageFileStem("robot", nullptr, 0), "robot");
  // Tiles left of or below the first still get four digits.
  ExportProvider::Target low{"S", true, {udimOf(-1000, 0), 5}};
  // Going 1000 tiles left of 1001 gives 1, padded to 0001. The second tile is there because a
  // single one would leave the number out.
  EXPECT_EQ(imageFileStem("m", &low, 0, "Albedo"), "m_S_Albedo_0001");
}

TEST(ExportNames, WithComponentsKeepsTheFirstComponentsOfEveryPixel) {
  Tempest::Pixmap rgba(2, 1, Tempest::Pixmap::Format::RGBA16);
  auto*           p = static_cast<uint16_t*>(rgba.data());
  for(uint16_t i = 0; i < 8; ++i)
    p[i] = uint16_t(1000 + i);
  const Tempest::Pixmap rgb = withComponents(rgba, 3);
  ASSERT_EQ(rgb.format(), Tempest::Pixmap::Format::RGB16);
  const auto* q = static_cast<const uint16_t*>(rgb.data());
  // Pixels are 1000 to 1003 and 1004 to 1007, so the fourth component of each, 1003 and 1007, is
  // missing from the result.
  EXPECT_EQ(std::vector<uint16_t>(q, q + 6), (std::vector<uint16_t>{1000, 1001, 1002, 1004, 1005, 1006}));
  EXPECT_EQ(withComponents(rgba, 4), rgba);
  // Components can be dropped but not added: asking for more than the source has throws.
  EXPECT_THROW(withComponents(rgb, 4), std::invalid_argument);
}

TEST(UnityTexts, GuidTextIsBothWordsLittleEndian) {
  EXPECT_EQ(guidToHex(OneTwo), "01000000000000000200000000000000");
  // Each word is written lowest byte first, so 0xf0 becomes "f0" followed by fourteen zeros.
  EXPECT_EQ(guidToHex({0x0123456789abcdefull, 0xf0}), "efcdab8967452301f000000000000000");
}

// The fixtures were written by hand, line by line, from the formats Unity reads.
TEST(UnityTexts, ImporterTextsEqualTheFixturesByteForByte) {
  for(const auto& [name, hash] :
      {std::pair{"texture-meta-0.txt", "1552d7607c40b77cdd5bbc864a1a086292bbf446a4b93c20393e71db9448fb38"},
       {"texture-meta-1.txt", "b1f2d3d3de6e37304edc48896ef20a34be4154faca893931bc42dbbaa03d2cd7"},
       {"material-meta.txt", "cc7b9ece49733f702dbac468c2610f5f235f6f1b0d914fa92809cb57422f059b"}}) {
    const std::string path = std::string(ZORVA_TEST_DATA) + "/export/" + name;
    // Pinning the fixtures' own hashes means that editing a fixture to suit changed output fails
    // here too. The first 64 characters of sha256sum's output are the hash; the path follows.
    EXPECT_EQ(ZorvaTest::shellOutput("sha256sum '" + path + "'").substr(0, 64), hash) << name;
  }
  for(uint8_t channel = 0; channel < 7; ++channel) {
    std::vector<uint8_t> out;
    Tempest::MemWriter   mem(out);
    ExportUnity::writeTextureMeta(mem, OneTwo, channel);
    const std::string expected = fixture(channel == 1 ? "texture-meta-1.txt" : "texture-meta-0.txt");
    EXPECT_EQ(text(out), expected) << int(channel);
    EXPECT_EQ(out.size(), 1831u);
    EXPECT_EQ(lineCount(text(out)), 84u);
  }
  std::vector<uint8_t> meta;
  Tempest::MemWriter   mem(meta);
  ExportUnity::writeMaterialMeta(mem, OneTwo);
  EXPECT_EQ(text(meta), fixture("material-meta.txt"));
  EXPECT_EQ(meta.size(), 195u);
  EXPECT_EQ(lineCount(text(meta)), 8u);
}

TEST(UnityTexts, MaterialTextGrowsByFiftyFiveBytesPerTexture) {
  std::array<UnityGuid, 7> guids{};
  guids[0] = OneTwo;
  std::vector<uint8_t> out;
  {
    Tempest::MemWriter mem(out);
    ExportUnity::writeMaterialYaml(mem, "robot_Body", guids);
  }
  EXPECT_EQ(text(out), fixture("material-robot_Body.yaml"));

  const std::string name = "robot_Body_1002";
  for(size_t textures = 0; textures <= 6; ++textures) {
    // Slots left at their default add no bytes. With two textures, slots 0 and 1 are filled and
    // the text grows by 110 bytes.
    std::array<UnityGuid, 7> some{};
    const uint8_t            order[] = {0, 1, 2, 4, 5, 6};
    for(size_t i = 0; i < textures; ++i)
      some[order[i]] = UnityGuid{i + 1, 7};
    // Roughness has no block of its own: its GUID never shows.
    some[3] = UnityGuid{99, 99};
    std::vector<uint8_t> yaml;
    Tempest::MemWriter   mem(yaml);
    ExportUnity::writeMaterialYaml(mem, name, some);
    const std::string s = text(yaml);
    // The line count stays the same for any number of textures, so a texture lengthens existing
    // lines instead of adding new ones.
    EXPECT_EQ(lineCount(s), 79u);
    EXPECT_EQ(s.size(), 2027 + name.size() + ExportUnity::TagPrefix.size() + 55 * textures) << textures;
    EXPECT_EQ(s.back(), '\n');
    EXPECT_EQ(s.find(guidToHex(UnityGuid{99, 99})), std::string::npos);
  }
}

TEST(UnityTexts, NamesThatYamlWouldMisreadAreQuoted) {
  // Unquoted, the name with a newline would put its "m_Shader: x" on a line of its own, where YAML
  // could read it as another key. Inner spaces, parentheses and UTF-8 letters need no quotes.
  const std::pair<std::string, std::string> cases[] = {
      {"robot_Body", "robot_Body"},
      {"robot v2 (old)", "robot v2 (old)"},
      {"K\xC3\xB6rper", "K\xC3\xB6rper"},
      {"a: b", "\"a: b\""},
      {"evil\nm_Shader: x", "\"evil\\nm_Shader: x\""},
      {"#tag", "\"#tag\""},
      {"-dash", "\"-dash\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"", "\"\""},
  };
  for(const auto& [name, scalar] : cases)
    EXPECT_EQ(ExportUnity::yamlScalar(name), scalar) << name;
}

TEST(UnityTexts, AShortWriteIsAnError) {
  // The full text is 1831 bytes, so 1830 checks that losing just the last byte is still noticed.
  for(size_t limit : {size_t(0), size_t(10), size_t(1830)}) {
    ShortDevice short_(limit);
    EXPECT_THROW(ExportUnity::writeTextureMeta(short_, OneTwo, 0), std::runtime_error) << limit;
  }
  ShortDevice short_(100);
  EXPECT_THROW(ExportUnity::writeMaterialYaml(short_, "m", {}), std::runtime_error);
}

TEST(TarGzWriter, EntriesComeInTheOrderAddedAndReadBackWhole) {
  TempDir                    dir;
  const std::string          path = (dir / "p.unitypackage").string();
  // 70000 is not a multiple of tar's 512-byte block: 368 bytes spill into the last one, and its
  // 144 bytes of padding must not show up in the extracted data.
  const std::vector<uint8_t> big(70000, 0x5A);
  {
    // The inner scope destroys the writer and then the file before the shell commands read the
    // archive. The writer is declared second because it refers to the file.
    Tempest::WFile file(path);
    TarGzWriter    tar(file);
    tar.addFolder("g1/");
    tar.addEntry("g1/pathname", std::string("Assets/x/_MainTex.png"));
    tar.addEntry("g1/asset", big);
    tar.addEntry("g1/empty", std::string());
    // g0 comes after g1 so that a writer sorting its entries would fail the listing below.
    tar.addFolder("g0/");
    tar.addEntry("g0/pathname", std::string("Assets/x/x.mat"));
    tar.close();
  }
  EXPECT_EQ(ZorvaTest::shellOutput("tar -tzf '" + path + "'"),
            "g1/\ng1/pathname\ng1/asset\ng1/empty\ng0/\ng0/pathname\n");
  EXPECT_EQ(ZorvaTest::shellOutput("tar -xzOf '" + path + "' g1/pathname"), "Assets/x/_MainTex.png");
  EXPECT_EQ(ZorvaTest::shellOutput("tar -xzOf '" + path + "' g1/asset"), std::string(big.begin(), big.end()));
  EXPECT_EQ(ZorvaTest::shellOutput("gzip -t '" + path + "' && echo ok"), "ok\n") << "a gzip stream";
}

TEST(TarGzWriter, ADeviceThatStopsTakingBytesFailsTheArchive) {
  // Pseudo-random bytes hardly compress, so the archive far exceeds the device's 1000 bytes;
  // 300000 equal bytes could shrink enough to fit. The fixed seed gives the same data on each run,
  // starting with 198, and the unsigned arithmetic wraps by definition.
  const std::vector<uint8_t> noise = [] {
    std::vector<uint8_t> v(300000);
    uint32_t             x = 1;
    for(auto& b : v)
      b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    return v;
  }();
  ShortDevice device(1000);
  // Covers construction through close(), so the error may surface at whichever step first pushes
  // compressed bytes past the limit.
  auto        write = [&] {
    TarGzWriter tar(device);
    tar.addFolder("g/");
    tar.addEntry("g/asset", noise);
    tar.close();
  };
  EXPECT_THROW(write(), std::runtime_error);
}
