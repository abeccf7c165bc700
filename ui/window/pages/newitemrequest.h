#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class Mesh;
enum class AssetKind : int32_t;

// What the new-project and new-item pages ask the start dialog to create.
struct NewItemRequest {
    enum Kind : uint8_t {
      None         = 0,
      PaintMesh    = 1,
      NodeMaterial = 2,
      NodeMask     = 3,
      NodeFunction = 4,
    };

    uint8_t kind = None;
    // The preview's mesh (paint meshes only); the receiver takes it over once the item is written.
    Mesh*                 mesh   = nullptr;
    int32_t               width  = 0;
    int32_t               height = 0;
    std::filesystem::path itemPath;
    std::filesystem::path projectFolder;
    // Empty when the item is added to the open project.
    std::filesystem::path projectFile;

    // The folder below the project and the file extension of a kind; empty for None.
    static std::string_view subFolder(uint8_t kind);
    static std::string_view extension(uint8_t kind);
    // The asset kind of the document a request kind creates.
    static AssetKind assetKind(uint8_t kind);

    // The file a typed name makes: the name as typed with the extension after it. A dot in the
    // name is part of it ("Quad v1.2" makes "Quad v1.2.dmat"), never an extension to replace.
    static std::filesystem::path fileOfName(std::string_view name, std::string_view extension);
    // A project file the folder already holds (the first "*.rpro" by name), or empty when it holds
    // none or is not there. Throws std::filesystem::filesystem_error when it cannot be listed.
    static std::filesystem::path projectFileIn(const std::filesystem::path& folder);
    // Why a new project is not made over the project file already there, and how to open it.
    static std::string projectExistsText(const std::filesystem::path& projectFile);
    // Why a new item is not made over the file already there.
    static std::string itemExistsText(const std::filesystem::path& itemPath);
};

// Why a typed name cannot name a project or an item file, or empty when it can: names with
// path separators, "." or "..", control characters, leading or trailing blanks or dots, 255
// bytes or more, or nothing at all.
std::string_view invalidNameReason(std::string_view name);
