#pragma once

#include <filesystem>
#include <string>

// Paths are compared element by element: a run of separators counts as one, everything else
// compares byte for byte (letter case matters). pathKey is the form under which two paths
// that compare equal are the same string.
std::string pathKey(const std::filesystem::path& path);
bool        samePath(const std::filesystem::path& a, const std::filesystem::path& b);
