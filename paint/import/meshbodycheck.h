#pragma once

#include "paint/import/meshtext.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Reads a mesh file through before the importer does, and refuses what the importer would take
// as a partial mesh without a word, crash on or never finish: a file that ends early (cut off
// in the middle of a line, in its header, or before the elements its header announces), a line
// that cannot be read, a line the importer reads only in part (OFF), a PLY element named twice,
// a face that refers to a vertex, texture coordinate or normal the file does not have, a header
// longer than MaxHeader, and a mesh without a triangle. The
// refusal names the line (or the element of a binary file) and shows the line's text,
// shortened.
//
// OBJ, PLY (text and binary, by its signature) and OFF (by its keyword or its extension, every
// variant the importer reads) are read whole; other formats pass. A valid file always passes,
// whether or not its last line ends with a line break. The time is linear in the file's size
// whatever its line ends.
class MeshBodyCheck {
  public:
    // Throws std::runtime_error with the reason. The file is read, not mapped: one that gets
    // shorter meanwhile is refused. goOn, when set, is asked after each MiB read or checked;
    // false ends the check with MeshText::Cancelled. A file that cannot be opened passes.
    static void check(const std::filesystem::path& file, const std::function<bool()>& goOn = {});

    // The refusal for a whole file's bytes; empty when the file may go to the importer.
    static std::string refusal(std::string_view content, std::string_view extension,
                               const std::function<bool()>& goOn = {});

    // The longest header read: far longer than any real file's (long comments of PLY take a few
    // KiB), short enough to read again as it grows.
    static constexpr size_t MaxHeader = 1 << 20;

    // At most this many characters of a line are shown in a refusal.
    static constexpr size_t ShownChars = MeshText::ShownChars;
};
