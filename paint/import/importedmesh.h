#pragma once

#include "paint/meshvertex.h"

#include <cstdint>
#include <string>
#include <vector>

// What the importer makes of a mesh file before anything is derived from it: the triangles of
// each scene mesh that has some, with their vertices, and the scene's material names. It crosses
// from the importer process to the program as it stands.
struct ImportedMesh {
    struct Chunk {
        std::string             name;
        uint64_t                material = 0;
        std::vector<MeshVertex> vertices;
        std::vector<uint32_t>   indices; // three per triangle
    };

    std::vector<Chunk>       chunks;
    std::vector<std::string> materials;
};
