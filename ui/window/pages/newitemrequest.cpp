/*
 * Turns what was typed and picked on a page into folders, file names and refusal texts. A kind
 * leads to its subfolder, to its asset kind and through that to its extension; a name that
 * invalidNameReason accepts becomes a file name by appending the extension. The functions share no
 * state and write nothing to disk.
 */
#include "ui/window/pages/newitemrequest.h"

#include "app/foundation/assetkind.h"

#include <algorithm>
#include <system_error>
#include <vector>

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

std::filesystem::path NewItemRequest::fileOfName(std::string_view name, std::string_view extension) {
  std::string file(name);
  file.append(extension);
  return std::filesystem::path(file);
}

std::filesystem::path NewItemRequest::projectFileIn(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code        ec;
  fs::directory_iterator it(folder, ec);
  if(ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    return {};
  if(ec)
    throw fs::filesystem_error("unable to list folder", folder, ec);
  std::vector<fs::path> found;
  for(; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A folder named like a project file holds no project; a link or anything else may.
    if(assetKindFromPath(it->path()) == AssetKind::Project && !it->is_directory(ec))
      found.push_back(it->path());
  }
  // A failed increment leaves the end iterator, so the loop stops as if the listing were complete;
  // only ec tells the two apart.
  if(ec)
    throw fs::filesystem_error("unable to list folder", folder, ec);
  if(found.empty())
    return {};
  // Directory order is unspecified: taking the smallest path gives the same answer on each call.
  return *std::min_element(found.begin(), found.end());
}

std::string NewItemRequest::projectExistsText(const std::filesystem::path& projectFile) {
  return "A project already exists in this folder: \"" + projectFile.string() +
         "\". Open it with \"Open project\", or choose another name.";
}

// Shows the name without its extension: "Quad v1.2.dmat" reads "Quad v1.2".
std::string NewItemRequest::itemExistsText(const std::filesystem::path& itemPath) {
  return "File \"" + itemPath.stem().string() + "\" already exists";
}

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
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
    // characters without the cast.
    if(static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "name can not contain control characters";
  }
  const auto edge = [](char c) { return c == ' ' || c == '\t' || c == '.'; };
  // front() and back() need the empty name refused above.
  if(edge(name.front()) || edge(name.back()))
    return "name can not start or end with a blank or a dot";
  // Counts bytes, not characters: 250 pass, 251 do not, and a letter outside ASCII takes two or
  // more in UTF-8.
  if(name.size() > MaxNameBytes)
    return "name is too long";
  return {};
}
