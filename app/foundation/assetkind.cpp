/*
 * Maps file extensions to asset kinds and back. Lookup by extension scans a table for an exact
 * match, while the reverse direction is a separate switch. A new kind with its own extension
 * therefore needs an entry in both.
 */
#include "app/foundation/assetkind.h"

namespace {

struct Extension {
    std::string_view text;
    AssetKind        kind;
};

constexpr Extension extensions[] = {
    {".rpro", AssetKind::Project},      {".txt", AssetKind::Text},      {".png", AssetKind::Image},
    {".jpg", AssetKind::Image},         {".jpeg", AssetKind::Image},    {".dmat", AssetKind::PaintMesh},
    {".nmat", AssetKind::NodeMaterial}, {".nmsk", AssetKind::NodeMask}, {".nfn", AssetKind::NodeFunction},
    {".hdr", AssetKind::Environment},
};

}

AssetKind assetKindFromExtension(std::string_view ext) {
  for(const auto& e : extensions)
    if(e.text == ext)
      return e.kind;
  return AssetKind::None;
}

AssetKind assetKindFromPath(const std::filesystem::path& path) {
  // Only the last extension counts: "a.tar.png" gives ".png". The view into the temporary path
  // stays valid until the call returns.
  return assetKindFromExtension(path.filename().extension().native());
}

const char* assetKindExtension(AssetKind kind) {
  switch(kind) {
  case AssetKind::Project:
    return ".rpro";
  case AssetKind::Text:
    return ".txt";
  // Not a strict inverse: ".jpg" maps to Image, which gives ".png".
  case AssetKind::Image:
    return ".png";
  case AssetKind::PaintMesh:
    return ".dmat";
  case AssetKind::NodeMaterial:
    return ".nmat";
  case AssetKind::NodeMask:
    return ".nmsk";
  case AssetKind::NodeFunction:
    return ".nfn";
  case AssetKind::Environment:
    return ".hdr";
  default:
    return "";
  }
}
