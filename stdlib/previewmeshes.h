#pragma once

#include "paint/mesh.h"

#include <span>

namespace StdLib {

// One preview mesh of the standard library: where it lies in the project and how it is made.
struct PreviewMesh {
    const char* path;
    Mesh (*build)();
};

// The shapes the material views show. All are Y-up, centred on the origin, with one texture
// set whose islands lie apart inside UV tile (0, 0).
std::span<const PreviewMesh> previewMeshes();

Mesh sphereMesh();     // radius 1
Mesh boxMesh();        // edge 2, one island per face
Mesh planeMesh();      // 2 x 2 in the XZ plane, facing +Y
Mesh cylinderMesh();   // radius 1, height 2, capped
Mesh shaderBallMesh(); // a sphere on a short pedestal, within a radius of about 1

}
