#include "ui/window/pages/newitemrequest.h"

#include "app/foundation/assetkind.h"

std::string_view NewItemRequest::subFolder(uint8_t kind) {
  switch(kind) {
  case PaintMesh:
    return "meshes";
  case NodeMaterial:
    return "materials";
  case NodeMask:
    return "masks";
  case NodeFunction:
    return "nodes";
  default:
    return {};
  }
}

AssetKind NewItemRequest::assetKind(uint8_t kind) {
  switch(kind) {
  case PaintMesh:
    return AssetKind::PaintMesh;
  case NodeMaterial:
    return AssetKind::NodeMaterial;
  case NodeMask:
    return AssetKind::NodeMask;
  case NodeFunction:
    return AssetKind::NodeFunction;
  default:
    return AssetKind::None;
  }
}

std::string_view NewItemRequest::extension(uint8_t kind) { return assetKindExtension(assetKind(kind)); }

std::string_view invalidNameReason(std::string_view name) {
  // A folder entry holds at most 255 bytes; the name must leave room for its extension.
  constexpr size_t MaxNameBytes = 255 - 5;
  if(name.empty())
    return "name is empty";
  if(name == "." || name == "..")
    return "name can not be \".\" or \"..\"";
  for(const char c : name) {
    if(c == '/' || c == '\\')
      return "name can not contain / or \\";
    if(static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "name can not contain control characters";
  }
  const auto edge = [](char c) { return c == ' ' || c == '\t' || c == '.'; };
  if(edge(name.front()) || edge(name.back()))
    return "name can not start or end with a blank or a dot";
  if(name.size() > MaxNameBytes)
    return "name is too long";
  return {};
}
