#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Reads a mesh file through before the importer does, and refuses what the importer would take
// as a partial mesh without a word, or crash on: a file that ends early (cut off in the middle of
// a line or before the elements its header announces), a line that cannot be read, and a face
// that refers to a vertex, texture coordinate or normal the file does not have. The refusal names
// the line (or the element of a binary file) and shows the line's text, shortened.
//
// OBJ, PLY (text and binary) and OFF are read; other formats pass, and so does anything the check
// does not understand: the importer then says what it finds. A valid file always passes, whether
// or not its last line ends with a line break.
class MeshBodyCheck {
  public:
    // Throws std::runtime_error with the reason. A file that cannot be opened passes.
    static void check(const std::filesystem::path& file);

    // The refusal for a whole file's bytes; empty when the file may go to the importer.
    static std::string refusal(std::string_view content, std::string_view extension);

    // At most this many characters of a line are shown in a refusal.
    static constexpr size_t ShownChars = 40;
};
