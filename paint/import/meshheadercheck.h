#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Refuses a mesh file whose header claims more elements than the file's size can hold, before
// the importer reserves memory for them: a file of a few hundred bytes that claims billions of
// vertices would otherwise keep it allocating and parsing for minutes, out of reach of any
// cancel. Only the header is read. The counts are weighed against the fewest bytes each element
// can take, so that no well-formed file is refused; formats without element counts in a header
// (OBJ) pass unchecked. A header it cannot read whole is refused too (MeshText reads it as
// MeshBodyCheck does): a PLY that ends in its header, names an element twice or gives its format
// in words the check does not know, an OFF whose dimension the importer does not handle (0, or
// above 3) or with a line longer than the importer reads.
class MeshHeaderCheck {
  public:
    // Throws std::runtime_error naming the claimed count and the file's size, or the header's
    // fault. A file that cannot be read, or whose header is not one of the checked formats,
    // passes: the importer says why.
    static void check(const std::filesystem::path& file);

    // The refusal for a header read from memory (its first bytes) of a file of fileSize bytes;
    // empty when the claim fits. A header that goes on past the bytes given is left to
    // MeshBodyCheck.
    static std::string refusal(std::string_view head, uint64_t fileSize, std::string_view extension);

    // How much of the file the check reads at most: PLY headers with long comments end past
    // the first kilobytes.
    static constexpr size_t HeadBytes = 64 * 1024;
};
