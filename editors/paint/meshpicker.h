#pragma once

#include "app/foundation/vec.h"
#include "paint/meshvertex.h"
#include "platform/gfx/matrix4x4.h"

#include <array>
#include <cstdint>
#include <vector>

class Mesh;

// Finds the triangle of a paint mesh under a screen point, on the processor: the vertices are
// projected with the view's matrix after each camera change and the triangles sorted into an
// 8 x 8 grid over the projected bounds, so that a pick tests the triangles of one cell only.
// A second query finds the triangle whose texture coordinates contain a UV point. Triangles
// are numbered in threes of each chunk's draw indices, as the island queries and fills number
// them. UI thread only.
class MeshPicker {
  public:
    static constexpr int      GridSize = 8;
    static constexpr uint64_t AllSets  = uint64_t(-1);

    struct Hit {
        std::array<float, 2> point    = {-1.f, -1.f}; // the query; (-1, -1) when it fell outside the grid
        Vec3                 position = {};           // model space
        Vec3                 normal   = {};           // interpolated, not normalised
        bool                 hit      = false;
        uint64_t             triangle = 0; // within its chunk
        uint64_t             chunk    = 0;
    };

    MeshPicker();

    // Copies the geometry of every chunk. The projection waits for the next setMatrix.
    void setMesh(const Mesh& mesh);
    // The view-projection-model matrix; the grid is rebuilt lazily at the next pick.
    void setMatrix(const Tempest::Matrix4x4& m);
    // Only triangles of this material (texture set) are found; AllSets finds every one.
    void setSoloSet(uint64_t set) { soloSet = set; }
    // Projects and sorts into the grid when the matrix changed since the last rebuild.
    void rebuild();

    // The nearest triangle under q, in normalised device coordinates.
    Hit pick(std::array<float, 2> q);
    // The triangle whose texture coordinates contain q; the last one in index order wins.
    Hit pickAll(std::array<float, 2> q) const;

    const std::array<float, 4>& projectedBounds() const { return bounds; } // min x, min y, max x, max y
    bool                        isDirty() const { return dirty; }

  private:
    struct Projected {
        float    x = 0, y = 0, z = 0, w = 0;
        bool     visible  = false; // finite and in front of the camera
        uint64_t material = 0;
        uint64_t chunk    = 0;
    };

    Hit finish(std::array<float, 2> q, uint32_t triangle, float u, float v) const;
    // The chunk of global triangle t and its number within that chunk.
    std::pair<uint64_t, uint64_t> chunkTriangle(uint32_t t) const;

    Tempest::Matrix4x4                                     matrix;
    Tempest::Matrix4x4                                     inverse;
    bool                                                   dirty   = false;
    uint64_t                                               soloSet = AllSets;
    std::vector<Projected>                                 projected;
    std::vector<MeshVertex>                                vertices;
    std::vector<uint32_t>                                  indices;
    std::vector<uint64_t>                                  chunkFirstTriangle; // one more than there are chunks
    std::array<float, 4>                                   bounds = {1.f, 1.f, -1.f, -1.f};
    std::array<std::vector<uint32_t>, GridSize * GridSize> bins; // triangle numbers; cell cx * 8 + cy
};
