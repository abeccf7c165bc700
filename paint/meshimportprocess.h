#pragma once

#include "paint/import/importedmesh.h"

#include <cstdint>
#include <filesystem>
#include <functional>

// Imports one mesh file in the importer process (zorva-mesh-importer, ImportReply) and checks its
// answer before anything is built from it. Whatever the file does to the mesh library there (a
// crash, a hang, memory without end, a reply cut short or malformed), the program goes on and the
// failure comes back as a std::runtime_error the page shows, beginning "the mesh file could not
// be read: ". The progress function receives the importer's progress and is asked again at least
// every WaitMs while it is quiet; answering false ends the process at once and throws "mesh
// import cancelled". The process never outlives the call.
class MeshImportProcess {
  public:
    struct Options {
        std::filesystem::path program;       // the importer
        uint64_t              memoryCap = 0; // resident bytes it may use

        // The importer beside the running program, with half the machine's memory.
        static Options standard();
    };

    static ImportedMesh run(const std::filesystem::path& file, const std::function<bool(float)>& progress,
                            const Options& options = Options::standard());

    // The longest the process goes unwatched: how late a cancel or the memory cap is seen.
    static constexpr int  WaitMs        = 20;
    static constexpr char ProgramName[] = "zorva-mesh-importer";
    static constexpr char Failure[]     = "the mesh file could not be read: ";
};
