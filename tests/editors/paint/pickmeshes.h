#pragma once

// Meshes for the picker and the recorder, built on the processor only: chunks of loose
// triangles, each corner a position and a texture coordinate.

#include "paint/mesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ZorvaTest {

struct Corner {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
};
using Triangle = std::array<Corner, 3>;

struct LooseChunk {
    std::vector<Triangle> triangles;
    uint64_t              material = 0;
};

// Each triangle gets its own three vertices, with the normal (0, 0, 1); the draw indices are
// the triangles in the given order.
inline Mesh pickMesh(const std::vector<LooseChunk>& chunks) {
  Mesh     mesh;
  uint64_t materials = 0;
  for(const auto& loose : chunks) {
    Mesh::Chunk c;
    for(const auto& t : loose.triangles)
      for(const auto& k : t) {
        MeshVertex v  = {};
        v.position[0] = k.x;
        v.position[1] = k.y;
        v.position[2] = k.z;
        v.uv[0]       = k.u;
        v.uv[1]       = k.v;
        v.normal[2]   = 1;
        c.drawIndices.push_back(uint32_t(c.vertices.size()));
        c.vertices.push_back(v);
      }
    c.indices  = c.drawIndices;
    c.material = loose.material;
    materials  = std::max(materials, loose.material + 1);
    mesh.chunks.push_back(std::move(c));
  }
  mesh.materials.resize(materials);
  return mesh;
}

// The flat triangle with corners (x, y) at depth z, its UVs equal to its x and y.
inline Triangle flat(float x0, float y0, float x1, float y1, float x2, float y2, float z = 0) {
  return Triangle{Corner{x0, y0, z, x0, y0}, Corner{x1, y1, z, x1, y1}, Corner{x2, y2, z, x2, y2}};
}

// The square from (-1, -1) to (1, 1) as two triangles: the lower right one first.
inline std::vector<Triangle> unitQuad(float z = 0) {
  return {flat(-1, -1, 1, -1, 1, 1, z), flat(-1, -1, 1, 1, -1, 1, z)};
}

}
