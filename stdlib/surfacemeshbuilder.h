#pragma once

#include "paint/mesh.h"

#include <array>
#include <functional>
#include <string>

namespace StdLib {

// Builds a mesh of one chunk and one material out of parametric patches. Each patch maps a
// grid over (s, t) in [0, 1]² to positions and to texture coordinates; normals, tangents and
// bitangents follow from the derivatives, so the tangent points along ∂p/∂u and the
// bitangent along ∂p/∂v, both made orthogonal to the normal.
class SurfaceMeshBuilder {
  public:
    using Vec3f = std::array<float, 3>;
    using Vec2f = std::array<float, 2>;

    struct Patch {
        std::function<Vec3f(float s, float t)> position;
        std::function<Vec2f(float s, float t)> uv;
        int                                    segmentsS = 1;
        int                                    segmentsT = 1;
        // The outward side: cross(∂p/∂s, ∂p/∂t), or its opposite when set.
        bool flip = false;
    };

    explicit SurfaceMeshBuilder(std::string name);

    // Triangles that collapse to a point or a line in space (at the poles of a sphere or the
    // centre of a disc) are left out.
    void addPatch(const Patch& patch);

    // The mesh with its texture set's tiles, its triangle order by tile and its bounds; no
    // GPU buffers.
    Mesh finish();

  private:
    Mesh        mesh;
    Mesh::Chunk chunk;
};

}
