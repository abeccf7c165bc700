#pragma once

#include "app/foundation/vec.h"
#include "gpu/meshdrawlist.h"
#include "paint/meshimportprocess.h"
#include "paint/meshvertex.h"
#include "platform/core/hugepageallocator.h"
#include "platform/gfx/indexbuffer.h"
#include "platform/gfx/storagebuffer.h"
#include "platform/gfx/vertexbuffer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Serialize {
class Reader;
class Writer;
}
namespace Tempest {
class Device;
}

struct Bounds {
    Vec3 min;
    Vec3 max;

    float maxExtent() const;
};

// The geometry of a paint mesh: the triangles of an imported file in chunks, one per scene
// mesh, each belonging to one material (a texture set of the document), with the data derived
// from them: UV tiles per material, the triangle order grouped by tile, vertex colours and
// bounds, GPU buffers and the bounding-volume tree that the ray-traced bakes walk. Built once
// by its constructor or by load(), except the tree, which is built on first use; moved,
// never copied.
class Mesh {
  public:
    struct Tile {
        int32_t     u                                    = 0;
        int32_t     v                                    = 0;
        friend bool operator==(const Tile&, const Tile&) = default;
    };
    using TileRange = MeshDrawList::Range;
    struct Color {
        float r = 0, g = 0, b = 0;
    };

    struct Chunk {
        std::vector<MeshVertex> vertices;
        // The triangles regrouped by UV tile; drawing, baking and island queries use these.
        std::vector<uint32_t> drawIndices;
        // The triangles as imported; this is the list the document stores.
        std::vector<uint32_t> indices;
        Bounds                bounds;
        uint64_t              material = 0;
        std::string           name;
        // Positions in drawIndices: one range per tile of the material that holds triangles of
        // the chunk, in tile order (MeshDrawList::rangeOfTile finds one); a material with fewer
        // than two tiles has the single range of all the draw indices.
        std::vector<TileRange> tileRanges;
        // Ranges of the one buffer that uploadBuffers() makes for all the chunks of the mesh.
        Tempest::VertexBuffer<MeshVertex> vbo; // over vertices
        Tempest::IndexBuffer<uint32_t>    ibo; // over drawIndices
    };

    // The tree's triangle record, 48 bytes: each vertex's position and chunk-local index.
    struct BvhTriangle {
        float    p0[3];
        uint32_t i0;
        float    p1[3];
        uint32_t i1;
        float    p2[3];
        uint32_t i2;
    };
    // One child of a tree node. An inner child has count 0 and the node index in `index`; a
    // leaf holds the 16-byte triangle entries [index, index + count) (three per triangle).
    struct BvhBox {
        float    min[3];
        uint32_t index;
        float    max[3];
        uint32_t count;
    };
    struct BvhNode {
        BvhBox left;
        BvhBox right;
    };
    // A million triangles make a few hundred thousand nodes, written once, front to back.
    using BvhNodeList = std::vector<BvhNode, Tempest::HugePageAllocator<BvhNode>>;

    // The deepest inner level of the tree: a walk keeps at most one waiting node per level,
    // and the tracing programs keep 32.
    static constexpr uint32_t BvhMaxDepth = 30;
    // The most triangles a leaf above that depth holds.
    static constexpr uint32_t BvhLeafLimit = 8;

    // A triangle of a chunk, numbered by its draw indices in threes.
    struct TriangleRef {
        uint64_t    chunk                                              = 0;
        uint64_t    triangle                                           = 0;
        friend bool operator==(const TriangleRef&, const TriangleRef&) = default;
    };
    // The triangles grouped by a key of their vertices (position or texture coordinates):
    // each bucket lists the triangles with a vertex of that key, each triangle names the
    // buckets of its three vertices. Linear in the triangles however many share one key.
    struct VertexBuckets {
        std::vector<TriangleRef>           members;    // bucket b: members[first[b]] .. members[first[b + 1] - 1]
        std::vector<uint64_t>              first;      // one more than there are buckets
        std::vector<std::vector<uint32_t>> ofTriangle; // per chunk, three bucket ids per triangle
    };

    struct Material {
        std::string        name;
        std::vector<Tile>  tiles;        // sorted by u, then v; no repeats
        std::vector<Color> vertexColors; // distinct, in first-seen order
    };

    // Reports import progress (0 to 1); answering false cancels the import.
    struct ImportCallback {
        std::function<bool(float)> progress;
    };

    Mesh() = default;
    // Imports a mesh file in the importer process (MeshImportProcess); its GPU buffers are made on
    // `device`. Throws std::runtime_error when the file cannot be read, is refused by the checks in
    // front of the mesh library, holds no mesh, no triangle ("mesh has no triangles") or a mesh
    // without texture coordinates, when the importer fails in any way, or when the callback
    // cancels ("mesh import cancelled"). Meshes without triangles beside others are skipped.
    Mesh(const std::filesystem::path& path, std::shared_ptr<ImportCallback> callback, Tempest::Device& device,
         const MeshImportProcess::Options& importer = MeshImportProcess::Options::standard());
    // The mesh of an import's result; `path` becomes its name.
    Mesh(ImportedMesh&& imported, const std::filesystem::path& path, Tempest::Device& device);

    Mesh(Mesh&&) noexcept            = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    Mesh(const Mesh&)                = delete;
    Mesh& operator=(const Mesh&)     = delete;

    bool isEmpty() const { return chunks.empty(); }
    // The chunks' buffers, tiles and bounds for the passes that draw the mesh; it borrows the
    // buffers, so the mesh must outlive it.
    MeshDrawList drawList() const;
    void         setYUp(uint8_t y) { yUp = y; }

    // The single UV tile of a triangle; a vertex exactly on the upper or right edge of a tile
    // counts as inside it. (-1, -1) when the triangle spans tiles.
    static Tile triangleTile(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c);

    // The largest tile coordinates a material's tile list takes; a triangle beyond them makes
    // the whole material one tile. The tile numbers (1001 + u + 10 v) of the exported files
    // stay four digits, and a mesh cannot ask for more tiles, each with its own targets in
    // every painted effect, than a UDIM layout has.
    static constexpr int32_t MaxTileU = 10;
    static constexpr int32_t MaxTileV = 99;

    void collectUvTiles(size_t material);
    void groupTrianglesByTile(size_t material);
    void collectVertexColors();
    void computeChunkBounds();
    // Replaces every chunk's buffers with ranges of one new device buffer.
    void uploadBuffers(Tempest::Device& device);
    // Replaces the tree buffers; a mesh without triangles keeps the ones it has.
    void buildAccelerationStructure(Tempest::Device& device);
    // Builds the tree unless the mesh has it. Loading and importing leave it out, since
    // only picking and the bakes walk it. Safe from readers on several threads at once; the
    // tree must not be read before this has returned.
    void ensureAccelerationStructure(Tempest::Device& device);

    // Every triangle of the mesh in chunk order, then draw-index order.
    std::vector<BvhTriangle> bvhTriangles() const;
    // The tree over triangles [first, first + count), which it reorders; returns the box
    // that stands for them in the parent. Appends the inner nodes it makes to `nodes`, at
    // most BvhMaxDepth levels of them below `depth`. Splits and leaves are chosen by their
    // surface-area cost; leaves hold up to BvhLeafLimit triangles, more only at that depth.
    static BvhBox buildBvhNode(BvhNodeList& nodes, std::vector<BvhTriangle>& triangles, size_t count, size_t first,
                               uint32_t depth);

    // Up to RunTriangles consecutive triangles of a chunk's draw order, all within one tile
    // range, with their bounds in space and in texture coordinates: a brush on the mesh finds
    // the few triangles a dab can reach without testing every one.
    struct TriangleRun {
        Bounds   bounds;
        float    uvMin[2] = {0, 0};
        float    uvMax[2] = {0, 0};
        uint64_t first    = 0; // position in drawIndices
        uint64_t count    = 0; // indices, three per triangle
    };
    static constexpr uint64_t RunTriangles = 32;
    // Per chunk, its runs in draw order. Built on first use from the chunks as they stand;
    // safe from several threads.
    const std::vector<std::vector<TriangleRun>>& triangleRuns() const;

    // The triangles joined to the given one through vertices at identical positions (byUv
    // false) or identical texture coordinates (byUv true), within its material; sorted by
    // chunk, then triangle. Empty for a triangle the mesh does not have. Safe from several
    // threads (queries take turns): the first query of a kind builds that kind's vertex
    // buckets unless prepareIslandIndex() has. Time and memory are linear in the triangles,
    // also when thousands share one vertex key.
    std::vector<TriangleRef> uvIsland(uint64_t chunk, uint64_t triangle, bool byUv);
    // Builds the vertex buckets of island queries of that kind unless the mesh has them, so
    // that a loader can pay for them on its own thread instead of the first query. Safe from
    // several threads.
    void prepareIslandIndex(bool byUv);

    // The mesh block of the document file. load() replaces the whole mesh only once the
    // block has been read and checked; a short or inconsistent block throws and leaves the
    // mesh as it was. The GPU data is made on `device`.
    void load(Serialize::Reader& in, Tempest::Device& device);
    void save(Serialize::Writer& out) const;

    std::string           name; // the source path in UTF-8, as given to the importer
    std::vector<Chunk>    chunks;
    std::vector<Material> materials;
    Bounds                bounds;
    uint8_t               yUp = 1;
    // Empty until ensureAccelerationStructure() builds them.
    Tempest::StorageBuffer bvhNodes;          // BvhNode records; node 0 is the root
    Tempest::StorageBuffer bvhTriangleBuffer; // BvhTriangle records in tree order
    // Per triangle of bvhTriangles() order, its position in bvhTriangleBuffer (u32): a ray
    // that starts on a surface finds the triangle it must not hit by its own number.
    Tempest::StorageBuffer bvhTrianglePlaces;

  private:
    void buildDerivedData(bool computeTiles, Tempest::Device& device);
    // The chunk numbers of every material, or of one, in chunk order.
    std::vector<std::vector<size_t>> chunksByMaterial() const;
    std::vector<size_t>              chunksOf(size_t material) const;
    void                             collectUvTiles(size_t material, const std::vector<size_t>& chunkIds);
    void                             groupTrianglesByTile(size_t material, const std::vector<size_t>& chunkIds);
    void                             collectVertexColors(const std::vector<std::vector<size_t>>& byMaterial);
    // Built on demand, kind by kind; the marks are scratch space of each query. Held by
    // pointer so that the mesh stays movable.
    struct IslandIndex {
        std::mutex                        mutex;
        VertexBuckets                     byPosition;
        VertexBuckets                     byUv;
        std::vector<std::vector<uint8_t>> triangleSeen; // per chunk
        std::vector<uint8_t>              bucketSeen;
    };
    const VertexBuckets& islandBuckets(bool byUv); // with the index's mutex held

    std::unique_ptr<IslandIndex> islands = std::make_unique<IslandIndex>();
    // Taken by ensureAccelerationStructure(); held by pointer for the same reason.
    std::unique_ptr<std::mutex> treeBuilding = std::make_unique<std::mutex>();
    struct RunIndex {
        std::once_flag                        built;
        std::vector<std::vector<TriangleRun>> runs;
    };
    std::unique_ptr<RunIndex> runIndex = std::make_unique<RunIndex>();
};

static_assert(sizeof(Mesh::BvhTriangle) == 48 && sizeof(Mesh::BvhNode) == 64);
