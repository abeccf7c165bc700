#pragma once

#include <filesystem>
#include <string>

// The importer's reads, limited with the kernel's Landlock to what an import needs: the mesh's
// folder (an OBJ names its material library beside it, or in a folder below; where that folder
// is the user's home or above it, only the mesh and the material libraries beside it), the system's
// library folders (the C library loads some of its parts when first used) and the importer's own
// /proc entry (the sanitizers read their own mappings). Everything else, the user's home outside
// the mesh's folder and other processes' /proc among it, cannot be opened, nothing can be
// written, made or removed anywhere, and where the kernel can (Landlock 6 and later) no process
// outside the importer can be signalled. It needs no privilege, and holds for good.
namespace ImporterReadLimit {

enum class Result {
  Limited,     // in place
  Unavailable, // the kernel has no Landlock (or it is switched off): nothing is limited
};

// Limits the calling process. Throws std::runtime_error saying why when the kernel has Landlock
// but the limit could not be put in place (the importer then refuses the file).
Result apply(const std::filesystem::path& meshFile);

}
