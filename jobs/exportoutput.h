#pragma once

#include "platform/core/iodevice.h"

#include <filesystem>
#include <functional>

// Writes one exported file whole or not at all: `produce` writes the content into a temporary
// beside `path`, which replaces the file only when everything got there. Throws
// std::system_error "unable to write file: <path>" (with the system's reason) when the file
// cannot be written; an exception of `produce` propagates and leaves the old file in place.
void writeExportFile(const std::filesystem::path& path, const std::function<void(Tempest::ODevice&)>& produce);
