#include "paint/mesh.h"

#include "platform/core/log.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

// Hands Assimp's progress to the caller's callback; the importer owns and deletes it.
class Mesh::Progress : public Assimp::ProgressHandler {
  public:
    explicit Progress(ImportCallback* cb) : callback(cb) {}

    bool Update(float fraction) override {
      if(callback == nullptr) {
        Tempest::Log::d("mesh import: ", int(fraction * 100.f), "%");
        return true;
      }
      const bool goOn = callback->progress ? callback->progress(fraction) : true;
      if(!goOn)
        cancelled = true;
      return goOn;
    }

    // Several of the library's readers ignore a false answer and finish the file anyway.
    bool wasCancelled() const { return cancelled; }

  private:
    ImportCallback* callback  = nullptr;
    bool            cancelled = false;
};

namespace {

// Tangent space, triangles only, generated normals and UVs; nothing else, so vertices stay
// as authored and node transforms are not applied.
constexpr unsigned ImportFlags = 0x48029;

std::string toUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for(const wchar_t wc : text) {
    const uint32_t c = uint32_t(wc);
    if(c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw std::system_error(EILSEQ, std::generic_category(), "path is not valid Unicode");
    if(c < 0x80) {
      out += char(c);
    }
    else if(c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
    else if(c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
    else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void copy3(float (&dst)[3], const aiVector3D& v) {
  dst[0] = v.x;
  dst[1] = v.y;
  dst[2] = v.z;
}

// Truncation toward zero; values with no 32-bit integer part (and NaN) give the smallest int.
int32_t truncateCoord(float v) {
  if(!(v > -2147483648.f && v < 2147483648.f))
    return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

bool isWhole(float v) {
  return std::trunc(v) == v;
}

void widen(Bounds& b, const Bounds& other) {
  b.min = {std::min(b.min.x, other.min.x), std::min(b.min.y, other.min.y), std::min(b.min.z, other.min.z)};
  b.max = {std::max(b.max.x, other.max.x), std::max(b.max.y, other.max.y), std::max(b.max.z, other.max.z)};
}

}

float Bounds::maxExtent() const {
  return std::max({max.x - min.x, max.y - min.y, max.z - min.z});
}

Mesh::Mesh(const std::wstring& path, std::shared_ptr<ImportCallback> callback) {
  Assimp::Importer importer;
  auto* progress = new Progress(callback.get()); // owned by the importer from here on
  importer.SetProgressHandler(progress);

  name = toUtf8(path);
  const aiScene* scene = importer.ReadFile(name.c_str(), ImportFlags);
  if(scene == nullptr || progress->wasCancelled()) {
    Tempest::Log::d("mesh import error(", name, ")");
    const std::string why = importer.GetErrorString();
    throw std::runtime_error(why.empty() ? "mesh import cancelled" : why);
  }
  if(scene->mNumMeshes == 0 || scene->mMeshes == nullptr)
    throw std::runtime_error("mesh is empty");

  for(unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& src = *scene->mMeshes[m];
    Chunk chunk;
    chunk.material = src.mMaterialIndex;
    chunk.name     = src.mName.C_Str();
    chunk.vertices.resize(src.mNumVertices, MeshVertex{});

    for(unsigned f = 0; f < src.mNumFaces; ++f) {
      const aiFace& face = src.mFaces[f];
      if(face.mNumIndices != 3)
        continue;
      for(unsigned k = 0; k < 3; ++k) {
        // The importer does not validate the scene; an index past the vertices would make
        // every later walk over the triangles read out of bounds.
        if(face.mIndices[k] >= src.mNumVertices)
          throw std::runtime_error("mesh has invalid vertex indices");
        chunk.indices.push_back(face.mIndices[k]);
      }
    }
    if(chunk.indices.empty()) {
      Tempest::Log::e("importer: skip empty chunk");
      continue;
    }
    if(src.mMaterialIndex >= scene->mNumMaterials)
      throw std::runtime_error("mesh has invalid material index");

    for(unsigned i = 0; i < src.mNumVertices; ++i) {
      copy3(chunk.vertices[i].pos, src.mVertices[i]);
      if(src.mNormals != nullptr)
        copy3(chunk.vertices[i].normal, src.mNormals[i]);
    }
    if(src.mTextureCoords[0] == nullptr)
      throw std::runtime_error("mesh has no UV coordinates");
    for(unsigned i = 0; i < src.mNumVertices; ++i) {
      MeshVertex& v = chunk.vertices[i];
      v.uv[0]       = src.mTextureCoords[0][i].x;
      v.uv[1]       = src.mTextureCoords[0][i].y;
      // Tangent generation can fail on degenerate UVs; the frame then stays zero.
      if(src.mTangents != nullptr)
        copy3(v.tangent, src.mTangents[i]);
      if(src.mBitangents != nullptr)
        copy3(v.bitangent, src.mBitangents[i]);
      if(src.mColors[0] != nullptr) {
        const aiColor4D& c = src.mColors[0][i];
        v.color[0]         = c.r;
        v.color[1]         = c.g;
        v.color[2]         = c.b;
        v.color[3]         = c.a;
      }
    }
    chunks.push_back(std::move(chunk));
  }

  materials.resize(scene->mNumMaterials);
  for(unsigned i = 0; i < scene->mNumMaterials; ++i)
    materials[i].name = scene->mMaterials[i]->GetName().C_Str();

  buildDerivedData();
}

void Mesh::buildDerivedData() {
  for(size_t m = 0; m < materials.size(); ++m)
    collectUvTiles(m);
  for(size_t m = 0; m < materials.size(); ++m)
    groupTrianglesByTile(m);
  collectVertexColors();
  computeChunkBounds();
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

void Mesh::collectUvTiles(size_t material) {
  auto& tiles = materials[material].tiles;
  for(const Chunk& ch : chunks) {
    if(ch.material != material)
      continue;
    for(size_t i = 0; i + 2 < ch.indices.size(); i += 3) {
      const Tile t = triangleTile(ch.vertices[ch.indices[i]], ch.vertices[ch.indices[i + 1]],
                                  ch.vertices[ch.indices[i + 2]]);
      // Tiles outside the supported range (and triangles spanning tiles) fall back to
      // painting the whole material as one tile.
      if(t.u < 0 || t.v < 0 || t.u > 10) {
        tiles = {Tile{0, 0}};
        return;
      }
      if(std::find(tiles.begin(), tiles.end(), t) == tiles.end())
        tiles.push_back(t);
    }
  }
  std::sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) {
    return a.u != b.u ? a.u < b.u : a.v < b.v;
  });
}

void Mesh::groupTrianglesByTile(size_t material) {
  const auto& tiles = materials[material].tiles;
  for(Chunk& ch : chunks) {
    if(ch.material != material)
      continue;
    ch.tileRanges.clear();
    if(tiles.size() < 2) {
      ch.drawIndices = ch.indices;
      ch.tileRanges.push_back(TileRange{0, ch.indices.size()});
      continue;
    }
    std::vector<std::vector<uint32_t>> perTile(tiles.size());
    for(size_t i = 0; i + 2 < ch.indices.size(); i += 3) {
      const Tile t  = triangleTile(ch.vertices[ch.indices[i]], ch.vertices[ch.indices[i + 1]],
                                   ch.vertices[ch.indices[i + 2]]);
      const auto at = std::find(tiles.begin(), tiles.end(), t);
      if(at == tiles.end())
        continue;
      auto& list = perTile[size_t(at - tiles.begin())];
      list.insert(list.end(), ch.indices.begin() + i, ch.indices.begin() + i + 3);
    }
    ch.drawIndices.clear();
    for(const auto& list : perTile) {
      ch.tileRanges.push_back(TileRange{ch.drawIndices.size(), list.size()});
      ch.drawIndices.insert(ch.drawIndices.end(), list.begin(), list.end());
    }
  }
}

void Mesh::collectVertexColors() {
  for(size_t m = 0; m < materials.size(); ++m) {
    auto& colors = materials[m].vertexColors;
    colors.clear();
    for(const Chunk& ch : chunks) {
      if(ch.material != m)
        continue;
      for(const MeshVertex& v : ch.vertices) {
        const bool known = std::any_of(colors.begin(), colors.end(), [&](const Color& c) {
          return c.r == v.color[0] && c.g == v.color[1] && c.b == v.color[2];
        });
        if(!known)
          colors.push_back(Color{v.color[0], v.color[1], v.color[2]});
      }
    }
  }
}

void Mesh::computeChunkBounds() {
  for(Chunk& ch : chunks) {
    ch.bounds = Bounds{};
    if(ch.vertices.empty())
      continue;
    const float* p = ch.vertices[0].pos;
    ch.bounds      = Bounds{{p[0], p[1], p[2]}, {p[0], p[1], p[2]}};
    for(const MeshVertex& v : ch.vertices)
      widen(ch.bounds, Bounds{{v.pos[0], v.pos[1], v.pos[2]}, {v.pos[0], v.pos[1], v.pos[2]}});
  }
  bounds = Bounds{};
  for(size_t i = 0; i < chunks.size(); ++i) {
    if(i == 0)
      bounds = chunks[0].bounds;
    else
      widen(bounds, chunks[i].bounds);
  }
}
