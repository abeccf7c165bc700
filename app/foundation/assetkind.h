#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// What a file of a project is, from its extension. The numbers are shared by the loader, the
// editors and the asset browser; a kind is never written as a bare number.
enum class AssetKind : int32_t {
  None         = 0,
  Project      = 1,
  Folder       = 2,
  Text         = 3,
  Image        = 4,
  PaintMesh    = 5,
  NodeMaterial = 6,
  NodeMask     = 7,
  NodeFunction = 8,
  Environment  = 9,
};

// The kind of a file by the extension of its name (case-sensitive; a name with no '.', with its
// only '.' in front, or "." and "..", has none and is of kind None). Folders are told apart by
// the caller, which can ask the file system.
AssetKind assetKindFromPath(const std::filesystem::path& path);
// The kind of an extension given with its dot (".png").
AssetKind assetKindFromExtension(std::string_view extension);
// The extension given to new files of a kind; "" for None, Folder and unknown numbers.
const char* assetKindExtension(AssetKind kind);
// Node materials, masks and functions: the kinds a node editor opens.
constexpr bool isNodeGraphKind(AssetKind kind) {
  return kind == AssetKind::NodeMaterial || kind == AssetKind::NodeMask || kind == AssetKind::NodeFunction;
}
