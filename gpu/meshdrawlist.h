#pragma once

#include "gpu/gpucontext.h"
#include "platform/gfx/indexbuffer.h"
#include "platform/gfx/storagebuffer.h"
#include "platform/gfx/vertexbuffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// What the passes that draw a mesh in UV layout need of it: the chunks' GPU buffers, each
// with its material and, per UV tile of that material, the range of its draw indices; the UV
// tiles of every material; the bounds and the up axis; the bounding-volume tree. The buffers
// are borrowed from the mesh, which must outlive the list.
struct MeshDrawList {
    // The draw indices of one UV tile in a chunk.
    struct Range {
        uint64_t    first                                  = 0;
        uint64_t    count                                  = 0;
        uint64_t    tile                                   = 0; // its position in the material's tiles
        friend bool operator==(const Range&, const Range&) = default;
    };
    // A chunk holds a range only for the tiles its triangles lie in, in tile order, so that a
    // mesh of many chunks and many tiles costs no more than its triangles: the range of `tile`
    // among them, or null when the chunk has no triangle there.
    static const Range* rangeOfTile(const std::vector<Range>& ranges, uint64_t tile) {
      const auto at =
          std::lower_bound(ranges.begin(), ranges.end(), tile, [](const Range& r, uint64_t t) { return r.tile < t; });
      return at != ranges.end() && at->tile == tile ? &*at : nullptr;
    }
    struct Chunk {
        const Tempest::VertexBuffer<GpuContext::Vertex>* vbo      = nullptr;
        const Tempest::IndexBuffer<uint32_t>*            ibo      = nullptr;
        uint64_t                                         material = 0;
        std::vector<Range>                               tileRanges;
    };
    struct Tile {
        int32_t u = 0;
        int32_t v = 0;
    };

    // The bounding-volume tree the ray-traced bakes walk: triangles (three 16-byte entries
    // each), nodes, and per triangle of the mesh (chunks in order, draw order within them) its
    // place among the tree's triangles. Null when the mesh has no tree.
    const Tempest::StorageBuffer* bvhTriangles = nullptr;
    const Tempest::StorageBuffer* bvhNodes     = nullptr;
    const Tempest::StorageBuffer* bvhPlaces    = nullptr;

    std::vector<Chunk>             chunks;
    std::vector<std::vector<Tile>> materialTiles; // per material, in its tile order
    std::array<float, 3>           boundsMin = {0, 0, 0};
    std::array<float, 3>           boundsMax = {0, 0, 0};
    bool                           yUp       = true;

    // The UV tile `tile` of material `set`; (0, 0) when either is out of range.
    Tile tileOf(uint64_t set, size_t tile) const {
      if(set < materialTiles.size() && tile < materialTiles[set].size())
        return materialTiles[set][tile];
      return {};
    }
};
