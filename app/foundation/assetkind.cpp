#include "app/foundation/assetkind.h"

namespace {

struct Extension {
    std::string_view text;
    int32_t          kind;
};

constexpr Extension extensions[] = {
    {".rpro", AssetKind::Project},      {".txt", AssetKind::Text},      {".png", AssetKind::Image},
    {".jpg", AssetKind::Image},         {".jpeg", AssetKind::Image},    {".dmat", AssetKind::PaintMesh},
    {".nmat", AssetKind::NodeMaterial}, {".nmsk", AssetKind::NodeMask}, {".nfn", AssetKind::NodeFunction},
    {".hdr", AssetKind::Environment},
};

}

int32_t AssetKind::fromExtension(std::string_view ext) {
  for(const auto& e : extensions)
    if(e.text == ext)
      return e.kind;
  return None;
}

int32_t AssetKind::fromPath(const std::filesystem::path& path) {
  return fromExtension(path.filename().extension().native());
}

const char* AssetKind::extension(int32_t kind) {
  switch(kind) {
  case Project:
    return ".rpro";
  case Text:
    return ".txt";
  case Image:
    return ".png";
  case PaintMesh:
    return ".dmat";
  case NodeMaterial:
    return ".nmat";
  case NodeMask:
    return ".nmsk";
  case NodeFunction:
    return ".nfn";
  case Environment:
    return ".hdr";
  default:
    return "";
  }
}
