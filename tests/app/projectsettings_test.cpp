/*
 * Checks how project settings are read from JSON, written back and changed by undoable commands.
 * The helpers read and write pass text through in-memory devices, so most tests need no file on
 * disk; the one about listed files builds a temporary project and a workspace. Loading lays the
 * keys it finds over the object it is called on, which is why the tests choose their starting
 * values with care. The command tests call redo and undo directly on a settings object, and the
 * last test resolves the export folder.
 */
#include "app/foundation/projectcommands.h"
#include "app/foundation/projectsettings.h"
#include "app/workspace.h"
#include "platform/core/iodevice.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using Proj::ExportSlot;
using Proj::ProjectSettings;

namespace {

// Loads into a fresh object, so a key that the text lacks shows the member's default. An exception
// from load passes through to the test.
ProjectSettings read(std::string_view text) {
  ProjectSettings    s;
  Tempest::MemReader in(text);
  s.load(in);
  return s;
}

std::string write(const ProjectSettings& s) {
  std::vector<uint8_t> bytes;
  Tempest::MemWriter   out(bytes);
  s.save(out);
  return std::string(bytes.begin(), bytes.end());
}

struct ReadCase {
    const char*             name;
    const char*             json;
    uint8_t                 preset;
    const char*             dir;
    std::vector<ExportSlot> map; // empty: the default map
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

}

TEST_P(ReadTable, Reads) {
  const auto&           c = GetParam();
  const ProjectSettings s = read(c.json);
  EXPECT_EQ(s.exportPreset, c.preset);
  EXPECT_EQ(s.exportDir, std::filesystem::path(c.dir));
  // An empty map in a row stands for the default map, so the "emptyMap" row says that an empty
  // array in the text also gives the default slots.
  EXPECT_EQ(s.exportMap, c.map.empty() ? ProjectSettings::defaultExportMap() : c.map);
  EXPECT_TRUE(s.files.empty());
}

// Odd input falls back value by value. Of two "export_preset" keys the first counts, so unity then
// files gives 1. Preset names are case-sensitive, so "Unity" gives 0. A slot with the name 7 and
// enable 1 stays in the map, but with an empty name and disabled, since neither value has the
// right type.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReadTable,
    ::testing::Values(
        ReadCase{"empty", "{}", 0, "", {}}, ReadCase{"emptyMap", R"({"export_map":[]})", 0, "", {}},
        ReadCase{"unity", R"({"export_preset":"unity","export_dir":"/out/tex"})", 1, "/out/tex", {}},
        ReadCase{"filesPreset", R"({"export_preset":"files"})", 0, "", {}},
        ReadCase{"otherPreset", R"({"export_preset":"Unity"})", 0, "", {}},
        ReadCase{"firstKeyCounts", R"({"export_preset":"unity","export_preset":"files"})", 1, "", {}},
        ReadCase{"unknownFormatIsPng",
                 R"({"export_map":[{"name":"A","enable":true,"format":"BMP"}]})",
                 0,
                 "",
                 {{"A", true, ExportSlot::Png}}},
        ReadCase{
            "formatsAndMissingKeys",
            R"({"export_map":[{"name":"A","enable":true,"format":"JPEG"},{"format":"TGA"},{"name":7,"enable":1}]})",
            0,
            "",
            {{"A", true, ExportSlot::Jpeg}, {"", false, ExportSlot::Tga}, {"", false, ExportSlot::Png}}},
        ReadCase{"wrongTypes", R"({"export_preset":1,"export_dir":[],"export_map":{}})", 0, "", {}}),
    [](const auto& info) { return info.param.name; });

TEST(ProjectSettings, MissingKeysKeepWhatIsThere) {
  ProjectSettings s;
  s.exportDir = "/kept";
  s.exportMap = {{"only", false, ExportSlot::Tga}};
  s.files     = {"a", "b"};
  // Unlike read, this loads over an object already filled in, so an absent key must leave its
  // field alone, not reset it to the default.
  Tempest::MemReader in(std::string_view("{}"));
  s.load(in);
  EXPECT_EQ(s.exportDir, std::filesystem::path("/kept"));
  EXPECT_EQ(s.exportMap.size(), 1u);
  EXPECT_EQ(s.files, (std::vector<std::string>{"a", "b"}));
}

TEST(ProjectSettings, WritesKeysInOrderAndReadsBack) {
  ProjectSettings s      = ProjectSettings::withDefaults();
  s.exportPreset         = ProjectSettings::UnityPackage;
  s.exportDir            = "/out/dir \"quoted\"";
  // The two changed slots use Jpeg and Tga and differ in their enable flag, so the round trip
  // covers more than the default values.
  s.exportMap[1]         = {"Normal", false, ExportSlot::Jpeg};
  s.exportMap[2]         = {"Metallic", true, ExportSlot::Tga};
  const std::string text = write(s);

  const size_t preset = text.find("\"export_preset\":\"unity\"");
  const size_t dir    = text.find("\"export_dir\"");
  const size_t map    = text.find("\"export_map\"");
  const size_t files  = text.find("\"files\"");
  // Stops here when the key is missing, because npos + 1 wraps to 0 and the search for a second
  // key below would start at the beginning of the text.
  ASSERT_NE(preset, std::string::npos);
  EXPECT_LT(preset, dir);
  EXPECT_LT(dir, map);
  EXPECT_LT(map, files);
  EXPECT_EQ(text.find("\"export_preset\"", preset + 1), std::string::npos);

  const ProjectSettings back = read(text);
  EXPECT_EQ(back.exportPreset, s.exportPreset);
  EXPECT_EQ(back.exportDir, s.exportDir);
  EXPECT_EQ(back.exportMap, s.exportMap);
}

TEST(ProjectSettings, UnknownPresetWritesNoKey) {
  ProjectSettings s;
  // 5 matches no preset, so the key is left out altogether, while 0 is written out as "files" even
  // though it is the default.
  s.exportPreset = 5;
  EXPECT_EQ(write(s).find("export_preset"), std::string::npos);
  s.exportPreset = 0;
  EXPECT_NE(write(s).find("\"export_preset\":\"files\""), std::string::npos);
}

// A text that is not a settings object is refused whole: defaults in place of the user's export
// setup would be written over the file by the next save.
TEST(ProjectSettings, ATextThatIsNotAnObjectIsRefusedAndChangesNothing) {
  // The texts cover a cut-off object, a trailing comma, stray bytes, valid JSON that is an array
  // or a string, a lone space and nothing at all.
  for(const char* text :
      {"{\"export_preset\":", "{\"export_dir\":\"/mine\",}", "\x01\x9c garbage", "[1, 2]", "\"text\"", " ", ""}) {
    // Each field starts with a value other than its default, so a load that resets anything before
    // it throws is noticed.
    ProjectSettings s;
    s.exportPreset = ProjectSettings::UnityPackage;
    s.exportDir    = "/mine";
    s.exportMap    = {{"A", true, ExportSlot::Tga}};
    s.files        = {"P:a.dmat"};
    Tempest::MemReader in{std::string_view(text)};
    EXPECT_THROW(s.load(in), std::runtime_error) << text;
    EXPECT_EQ(s.exportPreset, ProjectSettings::UnityPackage) << text;
    EXPECT_EQ(s.exportDir, std::filesystem::path("/mine")) << text;
    EXPECT_EQ(s.exportMap, (std::vector<ExportSlot>{{"A", true, ExportSlot::Tga}})) << text;
    EXPECT_EQ(s.files, std::vector<std::string>{"P:a.dmat"}) << text;
  }
}

TEST(ProjectSettings, FilesNamingMissingItemsReadEmptyInPlace) {
  TempDir dir;
  dir.write("std/a.png");
  // The workspace must be open before the read: "std:" names are looked up in its library project,
  // and read is not handed one.
  Workspace             ws(dir.project("std"), nullptr);
  // Six entries go in and six come out. The deleted item, the number 5 and the absolute path
  // outside the project each turn into an empty string, so later entries keep their index.
  const ProjectSettings s =
      read(R"({"files":["std:a.png","std:deleted.png","std:std.rpro",5,"images/a.png","/elsewhere/b.png"]})");
  // A plain relative path is kept for the editor area to resolve against its project.
  EXPECT_EQ(s.files, (std::vector<std::string>{"std:a.png", "", "std:std.rpro", "", "images/a.png", ""}));

  // The list written back keeps the positions.
  EXPECT_NE(write(s).find("\"files\": [\n  \"std:a.png\",\n  \"\","), std::string::npos) << write(s);
}

TEST(ProjectSettings, SlotFormats) {
  struct {
      uint8_t     format;
      const char* name;
      uint32_t    bits;
  } cases[] = {{0, "png", 16}, {1, "jpeg", 8}, {2, "tga", 8}, {3, "png", 8}, {255, "png", 8}};
  // A format past the known ones is named like png but gets 8 bits: 0 gives "png" with 16, while 3
  // and 255 give "png" with 8.
  for(const auto& c : cases) {
    ExportSlot slot{"x", true, c.format};
    EXPECT_STREQ(slot.formatName(), c.name) << int(c.format);
    EXPECT_EQ(slot.bitsPerChannel(), c.bits) << int(c.format);
  }
  const auto map = ProjectSettings::defaultExportMap();
  ASSERT_EQ(map.size(), 7u);
  EXPECT_EQ(map[6].name, "Emmission");
  EXPECT_EQ(map[4].name, "Ambient");
}

TEST(ProjectCommands, SetExportSlotRedoUndoRedo) {
  ProjectSettings        s   = ProjectSettings::withDefaults();
  const auto             old = s.exportMap;
  // Index 3 counts from zero. The command must still hold the new slot after undo has restored the
  // old one, or the second redo could not apply it again.
  Proj::CmdSetExportSlot cmd({"Rough", false, ExportSlot::Tga}, 3);
  cmd.redo(s);
  cmd.undo(s);
  EXPECT_EQ(s.exportMap, old);
  cmd.redo(s);
  for(size_t i = 0; i < 7; ++i)
    if(i == 3)
      EXPECT_EQ(s.exportMap[i], (ExportSlot{"Rough", false, ExportSlot::Tga}));
    else
      EXPECT_EQ(s.exportMap[i], old[i]) << i;
}

TEST(ProjectCommands, SetExportSlotPastTheEndChangesNothing) {
  ProjectSettings s;
  s.exportMap = {{"A", true, 0}, {"B", true, 0}};
  // With two slots, index 5 is out of range, so redo and undo must neither grow the map nor touch
  // a slot.
  Proj::CmdSetExportSlot cmd({"G", false, ExportSlot::Jpeg}, 5);
  cmd.redo(s);
  cmd.undo(s);
  cmd.redo(s);
  EXPECT_EQ(s.exportMap.size(), 2u);
  EXPECT_EQ(s.exportMap[1].name, "B");
  // Valid indexes are 0 and 1, so the first one past the end already gives null.
  EXPECT_EQ(s.slot(2), nullptr);
}

TEST(ProjectCommands, SetExportDirAndPresetSwap) {
  ProjectSettings s;
  s.exportDir = "/old";
  Proj::CmdSetExportDir    dir("/new");
  Proj::CmdSetExportPreset preset(ProjectSettings::UnityPackage);
  dir.redo(s);
  preset.redo(s);
  EXPECT_EQ(s.exportDir, std::filesystem::path("/new"));
  EXPECT_EQ(s.exportPreset, ProjectSettings::UnityPackage);
  // Undo runs in the reverse order of redo, as an undo stack would do it, and each command brings
  // back only the field it changed.
  preset.undo(s);
  dir.undo(s);
  EXPECT_EQ(s.exportDir, std::filesystem::path("/old"));
  EXPECT_EQ(s.exportPreset, ProjectSettings::ImageFiles);
  // Commands of different kinds must stay separate undo steps.
  EXPECT_FALSE(dir.canMerge(preset));
}

TEST(ProjectSettings, ARelativeExportDirectoryBelongsToTheProjectFolder) {
  struct Case {
      const char* dir;
      const char* expected;
  };
  // A relative folder is joined to the project folder and normalised, so "./out/tex" loses its dot
  // and "../shared" lands beside the project. An absolute path is kept as it is, and an empty one
  // stays empty instead of becoming the project folder.
  const Case cases[] = {{"", ""},
                        {"export", "/home/ann/P/export"},
                        {"./out/tex", "/home/ann/P/out/tex"},
                        {"../shared", "/home/ann/shared"},
                        {"/mnt/exports", "/mnt/exports"}};
  for(const auto& c : cases) {
    Proj::ProjectSettings s;
    s.exportDir = c.dir;
    EXPECT_EQ(s.exportFolder("/home/ann/P").string(), c.expected) << c.dir;
  }
}
