#pragma once

// Small meshes for the 3D views: a square facing the default camera and a UV sphere, as
// vertex lists or as paint-mesh geometry with its GPU buffers.

#include "paint/mesh.h"
#include "platform/gfx/device.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ZorvaTest {

struct MeshPart {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t>   indices;
    uint64_t                material = 0;
};

inline MeshVertex meshVertex(float x, float y, float z, float u, float v, float nx, float ny, float nz) {
  MeshVertex m  = {};
  m.position[0] = x;
  m.position[1] = y;
  m.position[2] = z;
  m.uv[0]       = u;
  m.uv[1]       = v;
  m.normal[0]   = nx;
  m.normal[1]   = ny;
  m.normal[2]   = nz;
  // A tangent frame that lets a flat normal map show the vertex normal.
  m.tangent[0]   = 1;
  m.bitangent[1] = 1;
  return m;
}

// The square [-s, s]^2 in the plane z = 0 (facing -Z, where the camera of an unturned scene
// sits), split into n x n cells; uv from 0 to 1, shifted by (du, dv).
inline MeshPart square(float s = 1.f, int n = 1, float du = 0, float dv = 0) {
  MeshPart p;
  for(int j = 0; j <= n; ++j)
    for(int i = 0; i <= n; ++i) {
      const float u = float(i) / float(n);
      const float v = float(j) / float(n);
      p.vertices.push_back(meshVertex(-s + 2 * s * u, -s + 2 * s * v, 0, u + du, v + dv, 0, 0, -1));
    }
  for(int j = 0; j < n; ++j)
    for(int i = 0; i < n; ++i) {
      const uint32_t a = uint32_t(j * (n + 1) + i);
      p.indices.insert(p.indices.end(), {a, a + 1, a + uint32_t(n) + 2, a, a + uint32_t(n) + 2, a + uint32_t(n) + 1});
    }
  return p;
}

// A sphere of radius r about the origin: `rings` bands of latitude, `segments` of longitude.
inline MeshPart sphere(float r = 1.f, int rings = 16, int segments = 32) {
  MeshPart    p;
  const float pi = 3.14159265f;
  for(int j = 0; j <= rings; ++j) {
    const float lat = pi * float(j) / float(rings) - pi / 2;
    for(int i = 0; i <= segments; ++i) {
      const float lon = 2 * pi * float(i) / float(segments);
      const float x = std::cos(lat) * std::cos(lon), y = std::cos(lat) * std::sin(lon), z = std::sin(lat);
      MeshVertex  v  = meshVertex(r * x, r * y, r * z, float(i) / float(segments), float(j) / float(rings), x, y, z);
      v.tangent[0]   = -std::sin(lon);
      v.tangent[1]   = std::cos(lon);
      v.tangent[2]   = 0;
      v.bitangent[0] = -std::sin(lat) * std::cos(lon);
      v.bitangent[1] = -std::sin(lat) * std::sin(lon);
      v.bitangent[2] = std::cos(lat);
      p.vertices.push_back(v);
    }
  }
  for(int j = 0; j < rings; ++j)
    for(int i = 0; i < segments; ++i) {
      const uint32_t a = uint32_t(j * (segments + 1) + i);
      const uint32_t b = a + uint32_t(segments) + 1;
      p.indices.insert(p.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  return p;
}

// A box from min to max with a uv square on every face.
inline MeshPart box(float x0, float y0, float z0, float x1, float y1, float z1) {
  MeshPart    p;
  const float c[2][3] = {{x0, y0, z0}, {x1, y1, z1}};
  for(int axis = 0; axis < 3; ++axis)
    for(int side = 0; side < 2; ++side) {
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;
      float     n[3]      = {0, 0, 0};
      n[axis]             = side ? 1.f : -1.f;
      const uint32_t base = uint32_t(p.vertices.size());
      for(int k = 0; k < 4; ++k) {
        float pos[3];
        pos[axis] = c[side][axis];
        pos[a]    = c[(k == 1 || k == 2) ? 1 : 0][a];
        pos[b]    = c[k >= 2 ? 1 : 0][b];
        p.vertices.push_back(
            meshVertex(pos[0], pos[1], pos[2], (k == 1 || k == 2) ? 1.f : 0.f, k >= 2 ? 1.f : 0.f, n[0], n[1], n[2]));
      }
      p.indices.insert(p.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  return p;
}

// Paint-mesh geometry of the parts (one chunk each), with tiles, bounds and GPU buffers.
inline Mesh makeMesh(Tempest::Device& device, const std::vector<MeshPart>& parts, bool yUp = false) {
  Mesh     mesh;
  uint64_t materials = 0;
  for(const auto& part : parts) {
    Mesh::Chunk c;
    c.vertices = part.vertices;
    c.indices  = part.indices;
    c.material = part.material;
    materials  = std::max(materials, part.material + 1);
    mesh.chunks.push_back(std::move(c));
  }
  mesh.materials.resize(materials);
  for(size_t m = 0; m < materials; ++m) {
    mesh.collectUvTiles(m);
    mesh.groupTrianglesByTile(m);
  }
  mesh.collectVertexColors();
  mesh.computeChunkBounds();
  mesh.uploadBuffers(device);
  mesh.setYUp(yUp ? 1 : 0);
  return mesh;
}

}
