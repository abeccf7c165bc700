#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Why an export cannot put its file at `path`, or empty when it can: the place is free, or holds
// a regular file the export may replace. Refused are a file without write bits or that this
// process may not write, an immutable or append-only file, a folder or anything else that is not
// a regular file in its place, and a link whose file lies in a folder that cannot be written.
// Each reason names the path.
std::string exportFileRefusal(const std::filesystem::path& path);

// The refusal of the first file in the list that has one; empty when every file can be written.
std::string firstExportRefusal(const std::vector<std::filesystem::path>& files);
