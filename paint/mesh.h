#pragma once

#include "app/vec.h"
#include "paint/meshvertex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Bounds {
  Vec3 min;
  Vec3 max;

  float maxExtent() const;
};

// The geometry of a paint mesh: the triangles of an imported file in chunks, one per scene
// mesh, each belonging to one material (a texture set of the document), with the data derived
// from them: UV tiles per material, the triangle order grouped by tile, vertex colours and
// bounds. Built once by its constructor; moved, never copied.
class Mesh {
  public:
    struct Tile {
      int32_t u = 0;
      int32_t v = 0;
      friend bool operator==(const Tile&, const Tile&) = default;
    };
    struct TileRange {
      uint64_t first = 0;
      uint64_t count = 0;
      friend bool operator==(const TileRange&, const TileRange&) = default;
    };
    struct Color {
      float r = 0, g = 0, b = 0;
    };

    struct Chunk {
      std::vector<MeshVertex> vertices;
      // The triangles regrouped by UV tile; drawing, baking and island queries use these.
      std::vector<uint32_t>   drawIndices;
      // The triangles as imported; this is the list the document stores.
      std::vector<uint32_t>   indices;
      Bounds                  bounds;
      uint64_t                material = 0;
      std::string             name;
      // One per tile of the material, in its tile order; positions in drawIndices.
      std::vector<TileRange>  tileRanges;
    };

    struct Material {
      std::string        name;
      std::vector<Tile>  tiles; // sorted by u, then v; no repeats
      std::vector<Color> vertexColors; // distinct, in first-seen order
    };

    // Reports import progress (0 to 1); answering false cancels the import.
    struct ImportCallback {
      std::function<bool(float)> progress;
    };
    class Progress;

    Mesh() = default;
    // Imports a mesh file. Throws std::runtime_error when the file cannot be read, holds no
    // mesh or a mesh without texture coordinates, and std::system_error when the path has no
    // UTF-8 form. Meshes without triangles are skipped, so the result may be empty.
    Mesh(const std::wstring& path, std::shared_ptr<ImportCallback> callback);

    Mesh(Mesh&&) noexcept            = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    Mesh(const Mesh&)                = delete;
    Mesh& operator=(const Mesh&)     = delete;

    bool isEmpty() const { return chunks.empty(); }
    void setYUp(uint8_t y) { yUp = y; }

    // The single UV tile of a triangle; a vertex exactly on the upper or right edge of a tile
    // counts as inside it. (-1, -1) when the triangle spans tiles.
    static Tile triangleTile(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c);

    void collectUvTiles(size_t material);
    void groupTrianglesByTile(size_t material);
    void collectVertexColors();
    void computeChunkBounds();

    std::string           name; // the source path in UTF-8, as given to the importer
    std::vector<Chunk>    chunks;
    std::vector<Material> materials;
    Bounds                bounds;
    uint8_t               yUp = 1;

  private:
    void buildDerivedData();
};
