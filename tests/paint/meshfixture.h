#pragma once

// Small meshes written by the tests, and their mesh block in the layout of any file version.

#include "app/foundation/serialize.h"
#include "paint/effect.h"
#include "paint/mesh.h"
#include "platform/core/iodevice.h"

#include <cstdint>
#include <vector>

namespace MeshFixture {

inline MeshVertex vertex(float x, float y, float z, float u, float v) {
  MeshVertex r{};
  r.position[0] = x;
  r.position[1] = y;
  r.position[2] = z;
  r.uv[0]       = u;
  r.uv[1]       = v;
  return r;
}

// Appends one triangle with its own three vertices to the chunk.
inline void addTriangle(Mesh::Chunk& ch, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
  for(const MeshVertex* v : {&a, &b, &c}) {
    ch.indices.push_back(uint32_t(ch.vertices.size()));
    ch.drawIndices.push_back(uint32_t(ch.vertices.size()));
    ch.vertices.push_back(*v);
  }
}

// Two chunks in two materials: chunk 0 with triangles in tiles (1, 0) and (0, 0), chunk 1
// with one triangle in (0, 0). Tiles are filled in; the rest is left to load().
inline Mesh sample() {
  Mesh m;
  m.name = "meshes/sample.fbx";
  m.yUp  = 0;
  m.materials.resize(2);
  m.materials[0].name = "Body";
  m.materials[1].name = "Eyes";
  auto& a             = m.chunks.emplace_back();
  a.name              = "body";
  addTriangle(a, vertex(0, 0, 0, 1.1f, 0.1f), vertex(1, 0, 0, 1.9f, 0.1f), vertex(0, 1, 0, 1.5f, 0.9f));
  addTriangle(a, vertex(2, 0, 0, 0.1f, 0.1f), vertex(3, 0, 0, 0.9f, 0.1f), vertex(2, 1, 5, 0.5f, 0.9f));
  a.vertices[0].color[0] = 0.25f;
  auto& b                = m.chunks.emplace_back();
  b.name                 = "eyes";
  b.material             = 1;
  addTriangle(b, vertex(0, 0, -1, 0.1f, 0.1f), vertex(1, 0, -1, 0.2f, 0.1f), vertex(0, 1, -1, 0.1f, 0.2f));
  m.materials[0].tiles = {{0, 0}, {1, 0}};
  m.materials[1].tiles = {{0, 0}};
  return m;
}

// The mesh block in the layout of `version`: no tiles before 15, no Y-up byte before 13.
inline void writeBlock(Serialize::Writer& out, const Mesh& m, uint16_t version) {
  out.writeString(m.name);
  out.writeU32(uint32_t(m.chunks.size()));
  for(const auto& ch : m.chunks) {
    out.writeString(ch.name);
    out.write(&ch.material, 8);
    out.writeU32(uint32_t(ch.indices.size()));
    out.write(ch.indices.data(), ch.indices.size() * 4);
    out.writeU32(uint32_t(ch.vertices.size()));
    out.write(ch.vertices.data(), ch.vertices.size() * sizeof(MeshVertex));
  }
  out.writeU32(uint32_t(m.materials.size()));
  for(const auto& mat : m.materials) {
    out.writeString(mat.name);
    if(version >= 15) {
      out.writeU32(uint32_t(mat.tiles.size()));
      for(const auto& t : mat.tiles) {
        out.writeU32(uint32_t(t.u));
        out.writeU32(uint32_t(t.v));
      }
    }
  }
  if(version >= 13)
    out.writeU8(m.yUp);
}

inline std::vector<uint8_t> block(const Mesh& m, uint16_t version) {
  std::vector<uint8_t> bytes;
  Tempest::MemWriter   mem(bytes);
  Serialize::Writer    out(mem);
  writeBlock(out, m, version);
  return bytes;
}

// An old paint-mesh file (version 10, which derives its tiles from the UVs) of one material
// with `tiles` triangles, each in a tile of its own (11 to a row), spread over `chunks`
// chunks, and one layer of `tiles` painted effects, materials and masks in turn, each storing
// an unpainted tile 0.
inline std::vector<uint8_t> oldFileOfManyTiles(uint32_t tiles, uint32_t chunks) {
  constexpr uint16_t   version = 10;
  std::vector<uint8_t> bytes;
  Tempest::MemWriter   mem(bytes);
  Serialize::Writer    out(mem);
  out.write("ZorvaMaterials/PaintMesh", 25);
  out.writeU16(version);
  Mesh m;
  m.chunks.resize(chunks);
  m.materials.resize(1);
  for(uint32_t i = 0; i < tiles; ++i) {
    const float u = float(i % 11), v = float(i / 11);
    addTriangle(m.chunks[i % chunks], vertex(u, v, 0, u + 0.1f, v + 0.1f), vertex(u + 1, v, 0, u + 0.9f, v + 0.1f),
                vertex(u, v + 1, 0, u + 0.5f, v + 0.9f));
  }
  writeBlock(out, m, version);
  out.writeU32(64);
  out.writeU32(64);
  out.writeU32(1); // one layer
  out.writeString("L");
  out.writeU8(0);
  out.writeU32(tiles);
  for(uint32_t e = 0; e < tiles; ++e) {
    if(e % 2 == 0) {
      out.writeU8(Paint::Effect::PaintMaterial);
      out.writeU32(0); // strokes
      for(int c = 0; c < 7; ++c)
        out.writeU8(1); // tile 0's channels: never painted
    } else {
      out.writeU8(Paint::Effect::PaintMask);
      out.writeU8(1); // white
      out.writeU8(1); // tile 0 never painted: the record ends
    }
  }
  out.writeU32(0); // masks
  out.writeU8(0);  // mask enabled
  return bytes;
}

}
