#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace StdLib {

// One file of the standard-library project, by its path relative to the project folder.
struct GeneratedFile {
    std::string          path;
    std::vector<uint8_t> bytes;
};

// Every generated file of the standard library, graphs first, then meshes. The same program
// always gives the same bytes.
std::vector<GeneratedFile> generateContent();

// Writes the files under `root`, creating folders as needed; a file whose bytes are already
// there is left alone, so its time stamp says when its content last changed. Throws
// std::runtime_error "unable to write file" naming the file on failure.
void writeContent(const std::filesystem::path& root, const std::vector<GeneratedFile>& files);

}
