#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Tempest {
class IDevice;
class ODevice;
}

namespace Proj {

// How one channel is exported.
struct ExportSlot {
    enum Format : uint8_t {
      Png  = 0,
      Jpeg = 1,
      Tga  = 2,
    };

    std::string name;
    bool        enable = true;
    uint8_t     format = Png;

    // The file extension of the format: "png", "jpeg", "tga"; "png" for unknown values.
    const char* formatName() const;
    uint32_t    bitsPerChannel() const;

    bool operator==(const ExportSlot&) const = default;
};

// The document of a project file (".rpro"): how the project's texture sets are exported and
// which items were open in the editor tabs.
class ProjectSettings {
  public:
    enum Preset : uint8_t {
      ImageFiles   = 0,
      UnityPackage = 1,
    };

    // The seven channels of the program, each enabled, as PNG.
    static std::vector<ExportSlot> defaultExportMap();
    // What a project whose file cannot be read gets.
    static ProjectSettings withDefaults();

    // Reads the JSON form over the current values; a missing key keeps its field, and an empty
    // text reads as an empty object. Wrong types read as empty values; a text that is not a
    // JSON object throws std::runtime_error "invalid file format" and changes nothing. Errors of
    // the device pass on.
    void load(Tempest::IDevice& in);
    // Writes the whole document.
    void save(Tempest::ODevice& out) const;

    // Replaces the list of open items.
    void setFiles(const std::vector<std::string>& references);

    // Where exports go: exportDir, taken relative to the project's folder when it is relative
    // (never to the program's working folder); empty when it is not set.
    std::filesystem::path exportFolder(const std::filesystem::path& projectFolder) const;

    // The slot at i, or null past the end of the map.
    ExportSlot*       slot(size_t i);
    const ExportSlot* slot(size_t i) const;

    uint8_t                 exportPreset = ImageFiles;
    std::filesystem::path   exportDir;
    std::vector<ExportSlot> exportMap;
    // Item references of the items open in the editor tabs, in tab order.
    std::vector<std::string> files;
};

}
