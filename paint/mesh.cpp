#include "paint/mesh.h"

#include "app/foundation/serialize.h"
#include "paint/streamfields.h"
#include "platform/core/fatalerror.h"
#include "platform/core/log.h"
#include "platform/gfx/bufferpack.h"
#include "platform/gfx/device.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <span>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utf8.h>

namespace {

// The mesh's name is the path in UTF-8, as the document stores it.
const std::filesystem::path& utf8Path(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if(!utf8::is_valid(bytes.begin(), bytes.end()))
    throw std::system_error(EILSEQ, std::generic_category(), "path is not valid Unicode");
  return path;
}

// Truncation toward zero; values with no 32-bit integer part (and NaN) give the smallest int.
int32_t truncateCoord(float v) {
  if(!(v > -2147483648.f && v < 2147483648.f))
    return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

bool isWhole(float v) { return std::trunc(v) == v; }

// The bits of a float with -0 folded into +0.
uint32_t foldedBits(float v) { return v == 0.f ? 0u : std::bit_cast<uint32_t>(v); }

// Mixes three 32-bit words into a hash whose every bit depends on every input bit: keys
// made of float bit patterns share most of their bits, so folding them together (XOR,
// addition) puts whole regular grids of coordinates into a handful of buckets.
size_t hashBits(uint32_t a, uint32_t b, uint32_t c) {
  uint64_t h = (uint64_t(a) << 32 | b) * 0x9E3779B97F4A7C15ull;
  h ^= (h >> 29) ^ (uint64_t(c) * 0xC2B2AE3D27D4EB4Full);
  h *= 0xBF58476D1CE4E5B9ull;
  return size_t(h ^ (h >> 31));
}

// A vertex colour by its bits, -0 folded into +0 so that the colours that compare equal
// share one key.
struct ColorKey {
    uint32_t    bits[3]                                      = {};
    friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

struct ColorKeyHash {
    size_t operator()(const ColorKey& k) const { return hashBits(k.bits[0], k.bits[1], k.bits[2]); }
};

void widen(Bounds& b, const Bounds& other) {
  b.min = {std::min(b.min.x, other.min.x), std::min(b.min.y, other.min.y), std::min(b.min.z, other.min.z)};
  b.max = {std::max(b.max.x, other.max.x), std::max(b.max.y, other.max.y), std::max(b.max.z, other.max.z)};
}

}

float Bounds::maxExtent() const { return std::max({max.x - min.x, max.y - min.y, max.z - min.z}); }

Mesh::Mesh(const std::filesystem::path& path, std::shared_ptr<ImportCallback> callback, Tempest::Device& device,
           const MeshImportProcess::Options& importer)
  : Mesh(MeshImportProcess::run(
             utf8Path(path),
             [cb = callback.get(), logged = -1](float fraction) mutable {
               if(cb != nullptr)
                 return cb->progress ? cb->progress(fraction) : true;
               // Asked again with the same fraction while the importer is quiet: one line a step.
               if(const int percent = int(fraction * 100.f); percent != logged) {
                 Tempest::Log::d("mesh import: ", percent, "%");
                 logged = percent;
               }
               return true;
             },
             importer),
         path, device) {}

Mesh::Mesh(ImportedMesh&& imported, const std::filesystem::path& path, Tempest::Device& device) {
  name = path.string();
  chunks.resize(imported.chunks.size());
  for(size_t c = 0; c < chunks.size(); ++c) {
    ImportedMesh::Chunk& from = imported.chunks[c];
    chunks[c].name            = std::move(from.name);
    chunks[c].material        = from.material;
    chunks[c].vertices        = std::move(from.vertices);
    chunks[c].indices         = std::move(from.indices);
  }
  materials.resize(imported.materials.size());
  for(size_t m = 0; m < materials.size(); ++m)
    materials[m].name = std::move(imported.materials[m]);
  // What the importer answers is checked as it arrives; a result put together otherwise is
  // checked here, since every walk over the triangles trusts these.
  for(const Chunk& ch : chunks) {
    if(ch.material >= materials.size())
      throw std::runtime_error("mesh has invalid material index");
    if(ch.indices.size() % 3 != 0)
      throw std::runtime_error("mesh has an index count that is not a multiple of three");
    for(const uint32_t i : ch.indices)
      if(i >= ch.vertices.size())
        throw std::runtime_error("mesh has invalid vertex indices");
  }
  buildDerivedData(true, device);
}

void Mesh::buildDerivedData(bool computeTiles, Tempest::Device& device) {
  // One walk over the chunks for all materials: a walk per material would cost materials
  // times chunks, however few triangles the mesh holds.
  const auto byMaterial = chunksByMaterial();
  if(computeTiles) {
    for(size_t m = 0; m < materials.size(); ++m)
      collectUvTiles(m, byMaterial[m]);
  }
  for(size_t m = 0; m < materials.size(); ++m)
    groupTrianglesByTile(m, byMaterial[m]);
  collectVertexColors(byMaterial);
  computeChunkBounds();
  uploadBuffers(device);
  // No tree: picking and the bakes build it when they first need it.
}

std::vector<std::vector<size_t>> Mesh::chunksByMaterial() const {
  std::vector<std::vector<size_t>> byMaterial(materials.size());
  for(size_t c = 0; c < chunks.size(); ++c)
    if(chunks[c].material < byMaterial.size())
      byMaterial[chunks[c].material].push_back(c);
  return byMaterial;
}

std::vector<size_t> Mesh::chunksOf(size_t material) const {
  std::vector<size_t> ids;
  for(size_t c = 0; c < chunks.size(); ++c)
    if(chunks[c].material == material)
      ids.push_back(c);
  return ids;
}

Mesh::Tile Mesh::triangleTile(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
  const MeshVertex* v[3] = {&a, &b, &c};
  Tile              t[3];
  for(int i = 0; i < 3; ++i)
    t[i] = Tile{truncateCoord(v[i]->uv[0]), truncateCoord(v[i]->uv[1])};
  if(t[0] == t[1] && t[1] == t[2])
    return t[0];

  for(int i = 0; i < 3; ++i) {
    const Tile cand   = t[i];
    bool       inside = true;
    for(int j = 0; j < 3 && inside; ++j) {
      if(j == i)
        continue;
      Tile other = t[j];
      // A coordinate exactly on the far edge of the candidate's tile belongs to it.
      if(cand.u < other.u && isWhole(v[j]->uv[0]))
        other.u -= 1;
      if(cand.v < other.v && isWhole(v[j]->uv[1]))
        other.v -= 1;
      inside = other == cand;
    }
    if(inside)
      return cand;
  }
  return Tile{-1, -1};
}

namespace {

struct TileHash {
    size_t operator()(const Mesh::Tile& t) const {
      return std::hash<uint64_t>()(uint64_t(uint32_t(t.u)) << 32 | uint32_t(t.v));
    }
};

// Each tile's position in the list; a tile listed twice keeps its first.
std::unordered_map<Mesh::Tile, size_t, TileHash> tileIndex(const std::vector<Mesh::Tile>& tiles) {
  std::unordered_map<Mesh::Tile, size_t, TileHash> index;
  index.reserve(tiles.size());
  for(size_t i = 0; i < tiles.size(); ++i)
    index.try_emplace(tiles[i], i);
  return index;
}

}

void Mesh::collectUvTiles(size_t material) { collectUvTiles(material, chunksOf(material)); }

void Mesh::collectUvTiles(size_t material, const std::vector<size_t>& chunkIds) {
  auto& tiles = materials[material].tiles;
  auto  known = tileIndex(tiles);
  for(const size_t c : chunkIds) {
    const Chunk& ch = chunks[c];
    for(size_t i = 0; i + 2 < ch.indices.size(); i += 3) {
      const Tile t =
          triangleTile(ch.vertices[ch.indices[i]], ch.vertices[ch.indices[i + 1]], ch.vertices[ch.indices[i + 2]]);
      // Tiles outside the supported range (and triangles spanning tiles) fall back to
      // painting the whole material as one tile.
      if(t.u < 0 || t.v < 0 || t.u > MaxTileU || t.v > MaxTileV) {
        tiles = {Tile{0, 0}};
        return;
      }
      if(known.try_emplace(t, tiles.size()).second)
        tiles.push_back(t);
    }
  }
  std::sort(tiles.begin(), tiles.end(),
            [](const Tile& a, const Tile& b) { return a.u != b.u ? a.u < b.u : a.v < b.v; });
}

void Mesh::groupTrianglesByTile(size_t material) { groupTrianglesByTile(material, chunksOf(material)); }

void Mesh::groupTrianglesByTile(size_t material, const std::vector<size_t>& chunkIds) {
  const auto& tiles = materials[material].tiles;
  const auto  index = tileIndex(tiles);
  // Per triangle that lies in a listed tile: its tile's position, then its own position, so
  // that sorting puts the triangles of a tile together in their imported order.
  std::vector<std::pair<uint32_t, uint32_t>> placed;
  for(const size_t c : chunkIds) {
    Chunk& ch = chunks[c];
    ch.tileRanges.clear();
    if(tiles.size() < 2) {
      ch.drawIndices = ch.indices;
      ch.tileRanges.push_back(TileRange{0, ch.indices.size(), 0});
      continue;
    }
    // Only the tiles the chunk's triangles lie in get a range, so the ranges of all chunks
    // together never outnumber the triangles.
    placed.clear();
    for(size_t i = 0; i + 2 < ch.indices.size(); i += 3) {
      const Tile t =
          triangleTile(ch.vertices[ch.indices[i]], ch.vertices[ch.indices[i + 1]], ch.vertices[ch.indices[i + 2]]);
      const auto at = index.find(t);
      if(at != index.end())
        placed.emplace_back(uint32_t(at->second), uint32_t(i));
    }
    std::sort(placed.begin(), placed.end());
    ch.drawIndices.clear();
    ch.drawIndices.reserve(placed.size() * 3);
    for(const auto& [tile, first] : placed) {
      if(ch.tileRanges.empty() || ch.tileRanges.back().tile != tile)
        ch.tileRanges.push_back(TileRange{ch.drawIndices.size(), 0, tile});
      ch.drawIndices.insert(ch.drawIndices.end(), ch.indices.begin() + first, ch.indices.begin() + first + 3);
      ch.tileRanges.back().count += 3;
    }
  }
}

void Mesh::collectVertexColors() { collectVertexColors(chunksByMaterial()); }

void Mesh::collectVertexColors(const std::vector<std::vector<size_t>>& byMaterial) {
  for(size_t m = 0; m < materials.size(); ++m) {
    auto& colors = materials[m].vertexColors;
    colors.clear();
    // The list keeps first-seen order; the set beside it answers "seen before?".
    std::unordered_set<ColorKey, ColorKeyHash> seen;
    // Neighbouring vertices mostly share their colour (meshes without vertex colours have
    // one), so the bits of the last colour put to the set answer before the set is asked.
    const float* last = nullptr;
    for(const size_t chunk : byMaterial[m]) {
      for(const MeshVertex& v : chunks[chunk].vertices) {
        const float* c = v.color;
        if(last != nullptr && std::memcmp(c, last, 3 * sizeof(float)) == 0)
          continue;
        // A NaN component equals nothing, not even itself: such a colour is always new.
        if(std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2])) {
          colors.push_back(Color{c[0], c[1], c[2]});
          continue;
        }
        last = c;
        const ColorKey key{{foldedBits(c[0]), foldedBits(c[1]), foldedBits(c[2])}};
        if(seen.insert(key).second)
          colors.push_back(Color{c[0], c[1], c[2]});
      }
    }
  }
}

void Mesh::computeChunkBounds() {
  for(Chunk& ch : chunks) {
    ch.bounds = Bounds{};
    if(ch.vertices.empty())
      continue;
    const float* p = ch.vertices[0].position;
    ch.bounds      = Bounds{{p[0], p[1], p[2]}, {p[0], p[1], p[2]}};
    for(const MeshVertex& v : ch.vertices)
      widen(ch.bounds,
            Bounds{{v.position[0], v.position[1], v.position[2]}, {v.position[0], v.position[1], v.position[2]}});
  }
  bounds = Bounds{};
  for(size_t i = 0; i < chunks.size(); ++i) {
    if(i == 0)
      bounds = chunks[0].bounds;
    else
      widen(bounds, chunks[i].bounds);
  }
}

void Mesh::uploadBuffers(Tempest::Device& device) {
  // One allocation for every chunk: a buffer of its own per chunk costs the driver an
  // allocation (and on a software device a cleared block) each, which a mesh of thousands of
  // small chunks pays on every load.
  Tempest::BufferPack pack;
  for(Chunk& ch : chunks) {
    pack.add(ch.vbo, ch.vertices);
    pack.add(ch.ibo, ch.drawIndices);
  }
  pack.upload(device);
}

std::vector<Mesh::BvhTriangle> Mesh::bvhTriangles() const {
  size_t sum = 0;
  for(const Chunk& ch : chunks)
    sum += ch.drawIndices.size();
  std::vector<BvhTriangle> out;
  out.reserve(sum / 3);
  for(const Chunk& ch : chunks) {
    for(size_t i = 0; i + 2 < ch.drawIndices.size(); i += 3) {
      BvhTriangle    t{};
      const uint32_t idx[3] = {ch.drawIndices[i], ch.drawIndices[i + 1], ch.drawIndices[i + 2]};
      float*         pos[3] = {t.p0, t.p1, t.p2};
      uint32_t*      at[3]  = {&t.i0, &t.i1, &t.i2};
      for(int k = 0; k < 3; ++k) {
        std::copy_n(ch.vertices[idx[k]].position, 3, pos[k]);
        *at[k] = idx[k];
      }
      out.push_back(t);
    }
  }
  return out;
}

void Mesh::buildAccelerationStructure(Tempest::Device& device) {
  std::vector<BvhTriangle> triangles = bvhTriangles();
  if(triangles.empty())
    return;
  // The build sorts by position only, so the first index field can carry each triangle's
  // number through it; the places are read off afterwards and the field restored.
  std::vector<uint32_t> firstIndex(triangles.size());
  for(size_t i = 0; i < triangles.size(); ++i) {
    firstIndex[i]   = triangles[i].i0;
    triangles[i].i0 = uint32_t(i);
  }
  BvhNodeList nodes;
  buildBvhNode(nodes, triangles, triangles.size(), 0, 0);
  std::vector<uint32_t> places(triangles.size());
  for(size_t k = 0; k < triangles.size(); ++k) {
    const uint32_t number = triangles[k].i0;
    places[number]        = uint32_t(k);
    triangles[k].i0       = firstIndex[number];
  }
  bvhTriangleBuffer = device.ssbo(triangles.data(), triangles.size() * sizeof(BvhTriangle));
  bvhNodes          = device.ssbo(nodes.data(), nodes.size() * sizeof(BvhNode));
  bvhTrianglePlaces = device.ssbo(places.data(), places.size() * sizeof(uint32_t));
}

void Mesh::ensureAccelerationStructure(Tempest::Device& device) {
  // Readers of a paint mesh (a bake on its worker, picking on the UI thread) hold only the
  // item's shared lock, so two of them can arrive here at once: one builds, the other waits.
  std::lock_guard<std::mutex> guard(*treeBuilding);
  if(bvhNodes.isEmpty())
    buildAccelerationStructure(device);
}

namespace {

// Vertex keys compare by bit pattern with -0 folded into +0, so equal coordinates always
// meet in one bucket and a NaN key still finds itself. A corner's key and its number pack into
// two 64-bit words that sort as (key, number): the first and second coordinates, then the
// third (zero for texture coordinates) above the corner's number.
struct CornerKey {
    uint64_t    high;
    uint64_t    low;
    uint64_t    index() const { return low & 0xffffffffu; }
    bool        sameKey(const CornerKey& o) const { return high == o.high && (low >> 32) == (o.low >> 32); }
    friend bool operator<(const CornerKey& a, const CornerKey& b) {
      return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

uint64_t pack(float a, float b) { return uint64_t(foldedBits(a)) << 32 | foldedBits(b); }

CornerKey positionKey(const MeshVertex& v, uint32_t corner) {
  return CornerKey{pack(v.position[0], v.position[1]), uint64_t(foldedBits(v.position[2])) << 32 | corner};
}

CornerKey uvKey(const MeshVertex& v, uint32_t corner) { return CornerKey{pack(v.uv[0], v.uv[1]), corner}; }

// Bucket ids come from one sort of the corner keys: a hash table with a node per corner spends
// most of its time in cache misses once the mesh is large.
void buildBuckets(const std::vector<Mesh::Chunk>& chunks, CornerKey (*keyOf)(const MeshVertex&, uint32_t),
                  Mesh::VertexBuckets&            out) {
  std::vector<CornerKey> corners;
  size_t                 total = 0;
  // Whole triangles only: a stray index after the last one is not a triangle.
  auto cornersOf = [](const Mesh::Chunk& ch) { return ch.drawIndices.size() / 3 * 3; };
  for(const Mesh::Chunk& ch : chunks)
    total += cornersOf(ch);
  if(total > std::numeric_limits<uint32_t>::max())
    throw std::length_error("mesh has too many triangles for island queries");
  corners.reserve(total);
  for(const Mesh::Chunk& ch : chunks)
    for(size_t i = 0; i < cornersOf(ch); ++i)
      corners.push_back(keyOf(ch.vertices[ch.drawIndices[i]], uint32_t(corners.size())));
  std::sort(corners.begin(), corners.end());
  std::vector<uint32_t> bucketOf(total);
  std::vector<uint64_t> sizes;
  for(size_t first = 0; first < total;) {
    size_t end = first + 1;
    while(end < total && corners[end].sameKey(corners[first]))
      ++end;
    for(size_t i = first; i < end; ++i)
      bucketOf[corners[i].index()] = uint32_t(sizes.size());
    sizes.push_back(end - first);
    first = end;
  }
  out.ofTriangle.assign(chunks.size(), {});
  size_t corner = 0;
  for(size_t c = 0; c < chunks.size(); ++c) {
    const size_t n = cornersOf(chunks[c]);
    out.ofTriangle[c].assign(bucketOf.begin() + corner, bucketOf.begin() + corner + n);
    corner += n;
  }
  out.first.assign(sizes.size() + 1, 0);
  for(size_t b = 0; b < sizes.size(); ++b)
    out.first[b + 1] = out.first[b] + sizes[b];
  out.members.resize(out.first.back());
  std::vector<uint64_t> fill(out.first.begin(), out.first.end() - 1);
  for(size_t c = 0; c < chunks.size(); ++c) {
    const auto& of = out.ofTriangle[c];
    for(size_t i = 0; i < of.size(); ++i)
      out.members[fill[of[i]]++] = Mesh::TriangleRef{c, i / 3};
  }
}

}

const Mesh::VertexBuckets& Mesh::islandBuckets(bool byUv) {
  VertexBuckets& buckets = byUv ? islands->byUv : islands->byPosition;
  if(buckets.first.empty())
    buildBuckets(chunks, byUv ? uvKey : positionKey, buckets);
  return buckets;
}

void Mesh::prepareIslandIndex(bool byUv) {
  std::lock_guard<std::mutex> guard(islands->mutex);
  islandBuckets(byUv);
}

std::vector<Mesh::TriangleRef> Mesh::uvIsland(uint64_t chunk, uint64_t triangle, bool byUv) {
  if(chunk >= chunks.size() || triangle >= chunks[chunk].drawIndices.size() / 3)
    return {};
  std::lock_guard<std::mutex> guard(islands->mutex);
  const VertexBuckets&        buckets      = islandBuckets(byUv);
  auto&                       triangleSeen = islands->triangleSeen;
  auto&                       bucketSeen   = islands->bucketSeen;
  triangleSeen.resize(chunks.size());
  for(size_t c = 0; c < chunks.size(); ++c)
    triangleSeen[c].assign(chunks[c].drawIndices.size() / 3, 0);
  bucketSeen.assign(buckets.first.size() - 1, 0);

  // Every triangle reached joins the island once, and every bucket is expanded once: the
  // walk touches each bucket member at most once per vertex it has there.
  const uint64_t           material = chunks[chunk].material;
  std::vector<TriangleRef> result   = {TriangleRef{chunk, triangle}};
  triangleSeen[chunk][triangle]     = 1;
  for(size_t next = 0; next < result.size(); ++next) {
    const TriangleRef at = result[next];
    for(size_t k = 0; k < 3; ++k) {
      const uint32_t bucket = buckets.ofTriangle[at.chunk][3 * at.triangle + k];
      if(bucketSeen[bucket] != 0)
        continue;
      bucketSeen[bucket] = 1;
      for(uint64_t i = buckets.first[bucket]; i < buckets.first[bucket + 1]; ++i) {
        const TriangleRef n    = buckets.members[i];
        uint8_t&          seen = triangleSeen[n.chunk][n.triangle];
        if(seen != 0 || chunks[n.chunk].material != material)
          continue;
        seen = 1;
        result.push_back(n);
      }
    }
  }
  std::sort(result.begin(), result.end(), [](const TriangleRef& a, const TriangleRef& b) {
    return a.chunk != b.chunk ? a.chunk < b.chunk : a.triangle < b.triangle;
  });
  return result;
}

namespace {

constexpr uint16_t FirstVersionWithTiles = 15;
constexpr uint16_t FirstVersionWithYUp   = 13;

[[noreturn]] void badFormat() { throw std::runtime_error("bad file format"); }
[[noreturn]] void badTile() { throw std::runtime_error("bad file format(bad uv tile)"); }

using Paint::Stream::readCount;
using Paint::Stream::readU64;
using Paint::Stream::writeU64;

// A stored tile list holds what collectUvTiles() can make: tiles inside the layout, each once.
// Anything else would reach the painted targets, the export's file numbers and the UV overlay,
// which all take the list as it is.
void readTiles(Serialize::Reader& in, std::vector<Mesh::Tile>& tiles) {
  constexpr uint32_t Columns = Mesh::MaxTileU + 1, Rows = Mesh::MaxTileV + 1;
  const uint32_t     count = readCount(in, 8);
  if(count > Columns * Rows)
    badTile();
  std::vector<bool> seen(Columns * Rows);
  tiles.resize(count);
  for(Mesh::Tile& t : tiles) {
    t.u = int32_t(in.readU32());
    t.v = int32_t(in.readU32());
    if(t.u < 0 || t.v < 0 || t.u > Mesh::MaxTileU || t.v > Mesh::MaxTileV)
      badTile();
    const size_t at = size_t(t.u) * Rows + size_t(t.v);
    if(seen[at])
      badTile();
    seen[at] = true;
  }
}

}

void Mesh::load(Serialize::Reader& in, Tempest::Device& device) {
  Mesh m;
  in.readString(m.name);
  const uint32_t chunkCount = readCount(in, 4 + 8 + 4 + 4);
  m.chunks.resize(chunkCount);
  for(Chunk& ch : m.chunks) {
    in.readString(ch.name);
    ch.material = readU64(in);
    ch.indices.resize(readCount(in, sizeof(uint32_t)));
    in.read(ch.indices.data(), ch.indices.size() * sizeof(uint32_t));
    ch.vertices.resize(readCount(in, sizeof(MeshVertex)));
    in.read(ch.vertices.data(), ch.vertices.size() * sizeof(MeshVertex));
    // Every later walk over the triangles indexes the vertices with these.
    if(ch.indices.size() % 3 != 0)
      badFormat();
    uint32_t highest = 0;
    for(const uint32_t i : ch.indices)
      highest = std::max(highest, i);
    if(!ch.indices.empty() && highest >= ch.vertices.size())
      badFormat();
  }
  const bool hasTiles = in.version >= FirstVersionWithTiles;
  m.materials.resize(readCount(in, 4));
  for(Material& mat : m.materials) {
    in.readString(mat.name);
    if(hasTiles)
      readTiles(in, mat.tiles);
  }
  for(const Chunk& ch : m.chunks) {
    if(ch.material >= m.materials.size())
      badFormat();
  }
  if(in.version >= FirstVersionWithYUp)
    m.yUp = in.readU8() != 0 ? 1 : 0;

  m.buildDerivedData(!hasTiles, device);
  *this = std::move(m);
}

void Mesh::save(Serialize::Writer& out) const {
  out.writeString(name);
  out.writeU32(uint32_t(chunks.size()));
  for(const Chunk& ch : chunks) {
    out.writeString(ch.name);
    writeU64(out, ch.material);
    out.writeU32(uint32_t(ch.indices.size()));
    out.write(ch.indices.data(), ch.indices.size() * sizeof(uint32_t));
    out.writeU32(uint32_t(ch.vertices.size()));
    out.write(ch.vertices.data(), ch.vertices.size() * sizeof(MeshVertex));
  }
  out.writeU32(uint32_t(materials.size()));
  for(const Material& mat : materials) {
    out.writeString(mat.name);
    out.writeU32(uint32_t(mat.tiles.size()));
    for(const Tile& t : mat.tiles) {
      out.writeU32(uint32_t(t.u));
      out.writeU32(uint32_t(t.v));
    }
  }
  out.writeU8(yUp != 0 ? 1 : 0);
}
