#pragma once

#include "paint/import/importedmesh.h"

#include <filesystem>
#include <string_view>

// Reads a mesh file as the importer process does: MeshHeaderCheck and MeshBodyCheck first, then
// the mesh library with the import's post-processing, then the scene's triangle meshes into an
// ImportedMesh. Everything that can go wrong ends in std::runtime_error with the reason shown to
// the user: the checks' refusals, the library's error, "mesh is empty", "mesh has no triangles",
// "mesh has no UV coordinates", "vertex N is not a finite point", and "the file changed while it
// was imported" when the file's size, time or identity differ after the read from before it.
class MeshFileReader {
  public:
    // Where the read reports to; both are called on the reading thread.
    class Listener {
      public:
        virtual ~Listener() = default;
        // A fraction from 0 to 1; false cancels the read ("mesh import cancelled").
        virtual bool progress(float fraction)               = 0;
        virtual void log(bool error, std::string_view line) = 0;
    };

    static ImportedMesh read(const std::filesystem::path& file, Listener& listener);

    // The library's report as a fraction from 0 to 1: "unknown" (-1), NaN and overshoots are
    // clamped.
    static float progressFraction(float reported);

    // Tangent space, triangles only, generated normals and UVs; nothing else, so vertices stay as
    // authored and node transforms are not applied.
    static constexpr unsigned ImportFlags = 0x48029;
};
