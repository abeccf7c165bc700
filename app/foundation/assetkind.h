#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// What a file of a project is, from its extension. The numbers are shared by the loader, the
// editors and the asset browser.
class AssetKind {
  public:
    enum Kind : int32_t {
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

    // The kind of a file by the extension of its name (case-sensitive; a name with no '.',
    // with its only '.' in front, or "." and "..", has none and is of kind 0). Folders are
    // told apart by the caller, which can ask the file system.
    static int32_t fromPath(const std::filesystem::path& path);
    // The kind of an extension given with its dot (".png").
    static int32_t fromExtension(std::string_view extension);
    // The extension given to new files of a kind; "" for 0, 2 and unknown numbers.
    static const char* extension(int32_t kind);
};
