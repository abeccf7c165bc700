#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace Tempest {

class Dir {
  public:
    // Entry types reported by scan; 3 (a regular file) is the one callers rely on.
    enum FileType : uint8_t {
      FT_Unknown = 0,
      FT_Link    = 1,
      FT_Dir     = 2,
      FT_File    = 3,
    };

    using Visitor = std::function<void(const std::string& name, FileType type)>;

    // Lists the entries of one folder (not recursive, without "." and ".."), sorted by
    // name so results do not depend on the file system's order. Symbolic links are
    // reported as FT_Link and never followed. Returns false when the folder cannot be read.
    static bool scan(const std::filesystem::path& path, const Visitor& visit);
};

}
