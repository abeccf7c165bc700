// Mesh import through Assimp from small text files written here, and the data derived from
// the imported triangles: UV tiles, the triangle order grouped by tile, vertex colours, bounds.

#include "paint/import/meshfilereader.h"
#include "paint/import/meshtext.h"
#include "paint/mesh.h"

#include "platform/core/log.h"
#include "tests/app/tempdir.h"
#include "tests/paint/logcapture.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/textshape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ZorvaTest::LogCapture;

// Gives each import test a GPU device from the base fixture and a temporary directory for the mesh
// files it writes.
class MeshImport : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      // The base set-up can skip the test; the return then leaves the directory uncreated. A skip
      // does not end this function by itself.
      if(IsSkipped())
        return;
      tmp.emplace();
      dir = tmp->path();
    }
    void TearDown() override {
      // The base is torn down before the directory goes. Resetting is harmless when a skipped test
      // never created one.
      GpuTest::TearDown();
      tmp.reset();
    }

    // Binary mode keeps the text byte for byte, which the tests need because expected errors name
    // file sizes and some files hold raw bytes. The temporary stream closes at the end of its
    // statement, so the file is complete when its path is returned.
    std::wstring write(const std::string& file, const std::string& text) {
      std::ofstream(dir / file, std::ios::binary) << text;
      return (dir / file).wstring();
    }

    // Optional, so that the directory is created in SetUp after the skip check and not with the
    // fixture object.
    std::optional<TempDir> tmp;
    fs::path               dir;
};

// Runs an import and turns its outcome into text: the message of the runtime error, or "no error"
// when the mesh was built. Exceptions of unrelated types pass through and fail the test.
std::string importError(Tempest::Device& device, const std::wstring& path,
                        std::shared_ptr<Mesh::ImportCallback> cb = nullptr) {
  try {
    Mesh m(path, std::move(cb), device);
  } catch(const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// The error of an import refused by the checks in front of the mesh library.
std::string errorBeforeImporter(Tempest::Device& device, const std::wstring& path) { return importError(device, path); }

// A binary little-endian PLY of a textured quad: two triangles.
std::string binaryQuadPly() {
  // The header declares five floats for each vertex and, for each face, a count byte followed by
  // int indices. The data below must keep to this layout.
  std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\n"
                       "property float y\nproperty float z\nproperty float s\nproperty float t\n"
                       "element face 2\nproperty list uchar int vertex_indices\nend_header\n";
  // Twenty floats, five for each of the four corners: x, y, z, s, t. They are copied in the host's
  // byte order, so the result matches the header on a little-endian machine.
  for(const float v :
      {-1.f, -1.f, 0.f, 0.f, 0.f, 1.f, -1.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f, 1.f, -1.f, 1.f, 0.f, 0.f, 1.f})
    binary.append(reinterpret_cast<const char*>(&v), sizeof v);
  for(const int32_t f : {0, 1, 2, 0, 2, 3}) {
    // Both triangles begin with index 0, and it appears nowhere else in them, so meeting 0 marks
    // the place for the count byte 3. A face takes 1 + 3 * 4 = 13 bytes.
    if(f == 0)
      binary += '\3';
    binary.append(reinterpret_cast<const char*>(&f), sizeof f);
  }
  return binary;
}

// Builds a vertex where the texture coordinates alone matter; the position stays at the origin.
MeshVertex at(float u, float v) { return MeshFixture::vertex(0, 0, 0, u, v); }

// One triangle per entry of uvs (three (u, v) pairs each), all in one chunk of material 0.
Mesh meshOf(const std::vector<std::vector<float>>& uvs) {
  Mesh m;
  m.materials.resize(1);
  auto& ch = m.chunks.emplace_back();
  for(const auto& t : uvs) {
    for(int k = 0; k < 3; ++k) {
      // Vertices are not shared: triangle n has the indices 3n to 3n + 2. Tests can therefore read
      // the order of triangles straight from the index lists.
      ch.indices.push_back(uint32_t(ch.vertices.size()));
      ch.vertices.push_back(at(t[2 * k], t[2 * k + 1]));
    }
  }
  return m;
}

// A triangle has a tile when all of it lies in one; otherwise the answer is (-1, -1).
TEST(MeshTiles, TriangleTile) {
  struct Case {
      const char* what;
      float       uv[6];
      Mesh::Tile  tile;
  };
  // An upper edge still belongs to the tile below it: u from 0.5 to 1.0 is tile 0, but u from 1.0
  // to 1.5 is tile 1. Fractions are cut towards zero, so u = -0.5 counts as 0, while u = -1 gives
  // tile -1.
  const Case cases[] = {
      {"inside tile 0", {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f}, {0, 0}},
      {"on the right edge", {0.5f, 0.5f, 1.0f, 0.5f, 0.7f, 0.6f}, {0, 0}},
      {"on the upper and right edges", {0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f}, {0, 0}},
      {"across the edge", {0.5f, 0.5f, 1.5f, 0.5f, 0.7f, 0.6f}, {-1, -1}},
      {"tile (3, 2)", {3.2f, 2.1f, 3.8f, 2.2f, 3.5f, 2.9f}, {3, 2}},
      {"left edge of tile 1 belongs to tile 1", {1.0f, 0.2f, 1.5f, 0.2f, 1.5f, 0.8f}, {1, 0}},
      {"negative fraction truncates to 0", {-0.5f, 0.2f, 0.5f, 0.2f, 0.1f, 0.8f}, {0, 0}},
      {"u = -1 is tile -1", {-1.0f, 0.2f, -1.0f, 0.5f, -1.0f, 0.8f}, {-1, 0}},
      {"NaN has no tile", {NAN, 0.2f, 0.5f, 0.2f, 0.1f, 0.8f}, {-1, -1}},
  };
  for(const auto& c : cases) {
    const Mesh::Tile t = Mesh::triangleTile(at(c.uv[0], c.uv[1]), at(c.uv[2], c.uv[3]), at(c.uv[4], c.uv[5]));
    EXPECT_EQ(t.u, c.tile.u) << c.what;
    EXPECT_EQ(t.v, c.tile.v) << c.what;
  }
}

// The tile list of a material is either complete or just (0, 0): one triangle without a usable
// tile discards the others' tiles as well.
TEST(MeshTiles, MaterialTileList) {
  using Tiles = std::vector<Mesh::Tile>;
  struct Case {
      const char*                     what;
      std::vector<std::vector<float>> triangles;
      Tiles                           tiles;
  };
  // Named by tile, u before v: t10 lies in tile (1, 0) and t01 in tile (0, 1).
  const std::vector<float> t00     = {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f};
  const std::vector<float> t10     = {1.1f, 0.1f, 1.9f, 0.1f, 1.5f, 0.9f};
  const std::vector<float> t01     = {0.1f, 1.1f, 0.9f, 1.1f, 0.5f, 1.9f};
  // Kept tiles reach from 0 to 10 in u and from 0 to 99 in v. In the collapsing rows with t10, its
  // tile (1, 0) is lost too, which shows that the whole list falls back.
  const Case               cases[] = {
                    {"sorted by u then v, no repeats", {t10, t01, t00, t10}, Tiles{{0, 0}, {0, 1}, {1, 0}}},
                    {"a triangle across tiles collapses", {t10, {0.5f, 0.5f, 1.5f, 0.5f, 0.7f, 0.6f}}, Tiles{{0, 0}}},
                    {"u = 11 collapses", {t10, {11.1f, 0.1f, 11.9f, 0.1f, 11.5f, 0.9f}}, Tiles{{0, 0}}},
                    {"u = 10 is kept", {{10.1f, 0.1f, 10.9f, 0.1f, 10.5f, 0.9f}}, Tiles{{10, 0}}},
                    {"v = 12 is kept", {{0.1f, 12.1f, 0.9f, 12.1f, 0.5f, 12.9f}}, Tiles{{0, 12}}},
                    {"v = 99 is kept", {{0.1f, 99.1f, 0.9f, 99.1f, 0.5f, 99.9f}}, Tiles{{0, 99}}},
                    {"v = 100 collapses", {t10, {0.1f, 100.1f, 0.9f, 100.1f, 0.5f, 100.9f}}, Tiles{{0, 0}}},
                    // Its tile number would overflow, and every tile costs each texture set.
                    {"v = 3e8 collapses", {t10, {0.1f, 3e8f, 0.9f, 3e8f, 0.5f, 3e8f}}, Tiles{{0, 0}}},
                    {"u = -1 collapses", {t10, {-1.0f, 0.2f, -1.0f, 0.5f, -1.0f, 0.8f}}, Tiles{{0, 0}}},
  };
  for(const auto& c : cases) {
    Mesh m = meshOf(c.triangles);
    m.collectUvTiles(0);
    EXPECT_EQ(m.materials[0].tiles, c.tiles) << c.what;
  }
}

// Many chunks of one material over many tiles: each chunk keeps ranges only for the tiles its
// triangles lie in, so the ranges of the whole mesh never outnumber its triangles.
TEST(MeshTiles, AChunkHasRangesOnlyForTheTilesItsTrianglesLieIn) {
  // With 11 tiles in a row, u runs from 0 to 10 and stays in the accepted range. The last chunk,
  // 199, lies in tile (199 % 11, 199 / 11) = (1, 18).
  constexpr int Chunks = 200;
  auto          inTile = [](int u, int v) {
    const float x = float(u), y = float(v);
    return std::vector<float>{x + 0.1f, y + 0.1f, x + 0.9f, y + 0.1f, x + 0.5f, y + 0.9f};
  };
  Mesh m;
  m.materials.resize(1);
  // Builds a mesh of one chunk and moves that chunk over, so its indices start at 0 again. Its
  // material index is the one meshOf gave it.
  auto addChunk = [&](const std::vector<std::vector<float>>& triangles) {
    Mesh one = meshOf(triangles);
    m.chunks.push_back(std::move(one.chunks[0]));
  };
  for(int c = 0; c < Chunks; ++c)
    addChunk({inTile(c % 11, c / 11)});
  // Two triangles in the first tile and one in the last, listed last first.
  const int last = Chunks - 1;
  // This chunk brings no new tile, so the material still has 200, but it needs two ranges and a
  // new triangle order.
  addChunk({inTile(last % 11, last / 11), inTile(0, 0), inTile(0, 0)});
  // The tiles have to be collected before the grouping, because the ranges refer to places in the
  // material's tile list.
  m.collectUvTiles(0);
  m.groupTrianglesByTile(0);
  ASSERT_EQ(m.materials[0].tiles.size(), size_t(Chunks));

  size_t ranges = 0;
  for(int c = 0; c < Chunks; ++c) {
    const auto& ch = m.chunks[size_t(c)];
    ranges += ch.tileRanges.size();
    ASSERT_EQ(ch.tileRanges.size(), 1u) << "chunk " << c;
    // This is a place in the sorted list and not the chunk number. Chunk 1 lies in tile (1, 0),
    // which comes after the 19 tiles with u = 0, so its number is 19.
    const uint64_t tile = ch.tileRanges[0].tile;
    EXPECT_EQ(m.materials[0].tiles[tile], (Mesh::Tile{c % 11, c / 11})) << "chunk " << c;
    // A range reads first draw index, count of indices, tile number: one triangle makes 0, 3.
    EXPECT_EQ(ch.tileRanges[0], (Mesh::TileRange{0, 3, tile}));
    EXPECT_EQ(MeshDrawList::rangeOfTile(ch.tileRanges, tile), &ch.tileRanges[0]);
    // Asks for a tile that exists in the material but not in this chunk; the result is null and
    // not an empty range.
    EXPECT_EQ(MeshDrawList::rangeOfTile(ch.tileRanges, tile == 0 ? 1 : 0), nullptr);
  }
  EXPECT_EQ(ranges, size_t(Chunks));

  const auto& both = m.chunks.back();
  // Looks up the number of tile (1, 18) in the sorted list: 19 tiles with u = 0 come first, then
  // 18 with u = 1, which makes 37.
  const auto  lastTile =
      uint64_t(std::find(m.materials[0].tiles.begin(), m.materials[0].tiles.end(), Mesh::Tile{last % 11, last / 11}) -
               m.materials[0].tiles.begin());
  EXPECT_EQ(both.tileRanges, (std::vector<Mesh::TileRange>{{0, 6, 0}, {6, 3, lastTile}}));
  // The triangles with indices 3 to 8 lie in the first tile and move to the front; the one listed
  // first, in the last tile, goes to the end.
  EXPECT_EQ(both.drawIndices, (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 0, 1, 2}));
  EXPECT_EQ(MeshDrawList::rangeOfTile(both.tileRanges, 1), nullptr);
}

TEST(MeshTiles, DrawIndicesFollowTheTileOrder) {
  const std::vector<float> t00 = {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f};
  const std::vector<float> t10 = {1.1f, 0.1f, 1.9f, 0.1f, 1.5f, 0.9f};

  Mesh m = meshOf({t10, t00, t10, t00});
  m.collectUvTiles(0);
  m.groupTrianglesByTile(0);
  const auto& ch = m.chunks[0];
  // Triangles 1 and 3 lie in tile (0, 0), so 3, 4, 5 and 9, 10, 11 come first. Within a tile the
  // imported order is kept.
  EXPECT_EQ(ch.drawIndices, (std::vector<uint32_t>{3, 4, 5, 9, 10, 11, 0, 1, 2, 6, 7, 8}));
  // Two triangles per tile make six indices each, so the second range starts at 6.
  EXPECT_EQ(ch.tileRanges, (std::vector<Mesh::TileRange>{{0, 6, 0}, {6, 6, 1}}));

  // One tile: the imported order stays.
  Mesh single = meshOf({t00, t00});
  single.collectUvTiles(0);
  single.groupTrianglesByTile(0);
  EXPECT_EQ(single.chunks[0].drawIndices, single.chunks[0].indices);
  EXPECT_EQ(single.chunks[0].tileRanges, (std::vector<Mesh::TileRange>{{0, 6}}));
}

TEST_F(MeshImport, QuadsAreTriangulatedWithTheirAttributes) {
  // The fourth corner is pulled down to z = -3, so the shape is not flat and its depth shows in
  // the bounds. All corners name the same normal.
  const auto path = write("quad.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 -3\n"
                                      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                      "vn 0 0 1\n"
                                      "f 1/1/1 2/2/1 3/3/1 4/4/1\n");
  Mesh       m(path, nullptr, dev());
  // The mesh is named by the whole path it was read from, not by the bare file name.
  EXPECT_EQ(m.name, (dir / "quad.obj").string());
  EXPECT_EQ(m.yUp, 1);
  ASSERT_EQ(m.chunks.size(), 1u);
  const auto& ch = m.chunks[0];
  // One quad gives two triangles. The asserts here guard the element accesses that follow.
  ASSERT_EQ(ch.indices.size(), 6u);
  ASSERT_FALSE(ch.vertices.empty());
  for(const uint32_t i : ch.indices)
    ASSERT_LT(i, ch.vertices.size());
  // Everything lies in one tile, so the grouping leaves the order alone.
  EXPECT_EQ(ch.drawIndices, ch.indices);

  bool sawCorner = false;
  for(const auto& v : ch.vertices) {
    // The normal comes from the file: one computed from the bent shape would not point straight
    // along z at each corner.
    EXPECT_FLOAT_EQ(v.normal[2], 1.f);
    // An alpha of 0 marks a vertex without a colour.
    EXPECT_FLOAT_EQ(v.color[3], 0.f) << "no vertex colours in the file";
    // Finds the corner by its position, since the importer may reorder vertices. The flag
    // sawCorner makes the test fail if the loop never met it.
    if(v.position[0] == 2.f && v.position[1] == 1.f) {
      sawCorner = true;
      EXPECT_FLOAT_EQ(v.uv[0], 1.f);
      EXPECT_FLOAT_EQ(v.uv[1], 1.f);
    }
    // Tangent along +u, bitangent along +v.
    EXPECT_NEAR(v.tangent[0], 1.f, 1e-5f);
    EXPECT_NEAR(v.bitangent[1], 1.f, 1e-5f);
  }
  EXPECT_TRUE(sawCorner);
  EXPECT_EQ(m.materials[0].tiles, (std::vector<Mesh::Tile>{{0, 0}}));
  EXPECT_EQ(m.bounds.min, (Vec3{0, 0, -3}));
  EXPECT_EQ(m.bounds.max, (Vec3{2, 1, 0}));
  // The sides of the box are 2, 1 and 3, and the longest one counts.
  EXPECT_FLOAT_EQ(m.bounds.maxExtent(), 3.f);

  // The GPU data is there too: buffers over the vertices and draw indices, and a tree.
  EXPECT_EQ(ch.vbo.size(), ch.vertices.size());
  EXPECT_EQ(ch.ibo.size(), 6u);
  EXPECT_TRUE(m.bvhNodes.isEmpty()) << "the tree waits for its first use";
  // The tree is built on this call and not during the import, so anything that reads its buffers
  // has to call this first.
  m.ensureAccelerationStructure(dev());
  EXPECT_EQ(m.bvhTriangleBuffer.byteSize(), 2 * sizeof(Mesh::BvhTriangle));
  // Two triangles fit into a single node.
  EXPECT_EQ(m.bvhNodes.byteSize(), sizeof(Mesh::BvhNode));
}

TEST_F(MeshImport, MeshesBecomeChunksOfTheirMaterials) {
  // The material file has to lie beside the mesh before the import, since the mesh refers to it by
  // name.
  write("two.mtl", "newmtl Wood\nKd 1 1 1\nnewmtl Steel\nKd 0.5 0.5 0.5\n");
  // Bolt's first face uses texture points 4 to 6 in tile (1, 0), and its second reuses points 1 to
  // 3 in tile (0, 0). The tile order is thus the reverse of the file order.
  const auto path = write("two.obj", "mtllib two.mtl\n"
                                     "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 5 5\nv 5 6 5\n"
                                     "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.1 0.9\n"
                                     "vt 1.1 0.1\nvt 1.9 0.1\nvt 1.1 0.9\n"
                                     "o Board\nusemtl Wood\nf 1/1 2/2 3/3\n"
                                     "o Bolt\nusemtl Steel\nf 4/4 5/5 6/6\nf 4/1 5/2 6/3\n");
  Mesh       m(path, nullptr, dev());
  ASSERT_EQ(m.chunks.size(), 2u);
  std::vector<std::string> names;
  for(const auto& mat : m.materials)
    names.push_back(mat.name);

  const auto& board = m.chunks[0];
  const auto& bolt  = m.chunks[1];
  EXPECT_EQ(board.name, "Board");
  EXPECT_EQ(bolt.name, "Bolt");
  // The material numbers are checked against the list before they are used to read names from it.
  ASSERT_LT(board.material, names.size());
  ASSERT_LT(bolt.material, names.size());
  EXPECT_EQ(names[board.material], "Wood");
  EXPECT_EQ(names[bolt.material], "Steel");

  EXPECT_EQ(m.materials[board.material].tiles, (std::vector<Mesh::Tile>{{0, 0}}));
  EXPECT_EQ(m.materials[bolt.material].tiles, (std::vector<Mesh::Tile>{{0, 0}, {1, 0}}));
  // The bolt's second triangle lies in tile (0, 0) and comes first.
  ASSERT_EQ(bolt.tileRanges.size(), 2u);
  EXPECT_EQ(bolt.tileRanges[0], (Mesh::TileRange{0, 3}));
  EXPECT_EQ(bolt.tileRanges[1], (Mesh::TileRange{3, 3, 1}));
  // The first draw index has to lead to the second face, whose first corner has u = 0.1; the first
  // face starts at 1.1.
  EXPECT_FLOAT_EQ(bolt.vertices[bolt.drawIndices[0]].uv[0], 0.1f);

  // A chunk's box covers its own vertices alone, while the mesh's box below spans both chunks.
  EXPECT_EQ(board.bounds.max, (Vec3{1, 1, 0}));
  EXPECT_EQ(m.bounds.min, (Vec3{0, 0, 0}));
  EXPECT_EQ(m.bounds.max, (Vec3{6, 6, 5}));
}

TEST_F(MeshImport, VertexColoursAreCollectedOncePerMaterial) {
  // The four corners alternate between red and green, so four coloured vertices hold two different
  // colours.
  const auto path = write("coloured.ply", "ply\nformat ascii 1.0\nelement vertex 4\n"
                                          "property float x\nproperty float y\nproperty float z\n"
                                          "property float s\nproperty float t\n"
                                          "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                          "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
                                          "0 0 0 0 0 255 0 0\n1 0 0 1 0 0 255 0\n1 1 0 1 1 255 0 0\n"
                                          "0 1 0 0 1 0 255 0\n3 0 1 2\n3 0 2 3\n");
  Mesh       m(path, nullptr, dev());
  ASSERT_EQ(m.chunks.size(), 1u);
  const auto& colors = m.materials[m.chunks[0].material].vertexColors;
  // Repeats are dropped and the order of first appearance stays: red, then green. The byte 255
  // becomes 1.0.
  ASSERT_EQ(colors.size(), 2u);
  EXPECT_FLOAT_EQ(colors[0].r, 1.f);
  EXPECT_FLOAT_EQ(colors[0].g, 0.f);
  EXPECT_FLOAT_EQ(colors[1].g, 1.f);
  EXPECT_FLOAT_EQ(m.chunks[0].vertices[0].color[0], 1.f);
}

TEST_F(MeshImport, Failures) {
  struct Case {
      const char* what;
      const char* file;
      const char* text;
      // The exact message is checked where the importer code sets it; for the junk file just the
      // failure counts.
      const char* error; // null: any message
  };
  // Having a vt line is not enough. In the last two UV rows the file has a single texture point,
  // which the faces either ignore or name at all three corners of one face, and both are refused.
  const Case cases[] = {
      {"no texture coordinates", "nouv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "mesh has no UV coordinates"},
      {"one mesh without UVs fails the whole import", "mixed.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\no A\nf 1/1 2/1 3/1\no B\nf 1 2 3\n", "mesh has no UV coordinates"},
      {"faces without UV indices beside a stray vt line", "strayvt.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.5 0.5\nf 1 2 3\nf 2 4 3\n", "mesh has no UV coordinates"},
      {"the one face with UV indices names the stray vt line", "onepoint.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.5 0.5\nf 1 2 3\nf 2/1 4/1 3/1\n", "mesh has no UV coordinates"},
      {"not a mesh file", "junk.obj", "\x01\x02 this is not a mesh \x03", nullptr},
  };
  for(const auto& c : cases) {
    const std::string got = importError(dev(), write(c.file, c.text));
    if(c.error != nullptr)
      EXPECT_EQ(got, c.error) << c.what;
    else
      EXPECT_NE(got, "no error") << c.what;
  }
  // Nothing was written under this name, so the open itself has to fail the import.
  EXPECT_NE(importError(dev(), (dir / "missing.obj").wstring()), "no error");
}

// Small files whose counts no file of their size can hold are refused before the importer runs
// (its progress never reports), and none makes it reserve memory for the claim.
TEST_F(MeshImport, AbsurdCountsAreRefusedAtOnce) {
  std::string off = "OFF\n353535235358 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 2 1\n";
  // Padding with blanks brings the file to exactly 309 bytes, the size the expected message names.
  off.resize(309, ' ');
  // The claimed face count is above the largest signed 32-bit number, and the vertex counts in the
  // other cases exceed 32 bits altogether. The messages repeat them unchanged, so the counts must
  // be read in a wider type.
  const std::string plyHeader = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                                "property float y\nproperty float z\nelement face 3535352353\n"
                                "property list uchar int vertex_indices\nend_header\n";
  const std::string triangle  = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
  struct Case {
      const char* file;
      std::string text;
      std::string error;
  };
  // In faces.off the three vertices are really there, so the check passes them and stops at the
  // faces. A negative index in OBJ counts back from the latest vertex, so -353535235 points before
  // the first of three.
  const Case cases[] = {
      {"claims.off", off, "the header claims 353535235358 vertices, more than the 309 bytes of the file can hold"},
      {"faces.off", "OFF\n3 353535235 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "the header claims 353535235 faces, more than the 44 bytes of the file can hold"},
      {"vertices.ply",
       "ply\nformat ascii 1.0\nelement vertex 353535235358\nproperty float x\nproperty float y\n"
       "property float z\nend_header\n0 0 0\n",
       "the header claims 353535235358 vertex elements, more than the 117 bytes of the file can hold"},
      {"faces.ply", plyHeader + std::string(36, '\0') + '\3' + std::string(12, '\0'),
       "the header claims 3535352353 face elements, more than the 227 bytes of the file can hold"},
      {"index.obj", triangle + "f 1/1 2/2 353535235358/3\n",
       "line 7 refers to vertex 353535235358, but the file has only 3 vertices: \"f 1/1 2/2 353535235358/3\""},
      {"negative.obj", triangle + "f 1/1 2/2 -353535235/3\n",
       "line 7 refers to vertex -353535235, but only 3 vertices come before it: \"f 1/1 2/2 -353535235/3\""},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(errorBeforeImporter(dev(), write(c.file, c.text)), c.error);
  }
}

// Files cut off or garbled are refused with the line and the reason before the importer runs:
// it would take a face cut in half as a smaller mesh, and crashes on text PLY and OFF files cut
// in their faces and on every binary PLY cut short. A valid file whose last line has no line
// break imports whole.
TEST_F(MeshImport, CutAndGarbledFilesAreRefusedWithTheReason) {
  const std::string quad   = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  const std::string ply    = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                             "property float z\nproperty float s\nproperty float t\nelement face 2\n"
                             "property list uchar int vertex_indices\nend_header\n"
                             "-1 -1 0 0 0\n1 -1 0 1 0\n1 1 0 1 1\n-1 1 0 0 1\n3 0 1 2\n3 0 2 3\n";
  const std::string binary = binaryQuadPly();
  const std::string off    = "OFF\n4 2 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n";
  struct Case {
      const char* file;
      std::string text;
      std::string error; // empty: imports with two triangles
  };
  // Dropping one character from the text PLY removes just the last line break. Dropping three
  // removes the last index too, leaving "3 0 2". Dropping two and adding 7 gives an index past 0
  // to 3, since PLY counts from 0 and OBJ from 1.
  const Case cases[] = {
      {"whole.obj", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4", ""},
      {"cut.obj", quad + "f 1/1 2/2 3/3\nf 1/1/1 2/2", "the file ends early, in line 10: \"f 1/1/1 2/2\""},
      {"cutcorner.obj", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4", "the file ends early, in line 10: \"f 1/1 3/3 4\""},
      {"vertices.obj", "v -1 -1 0\nv 1 -1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n",
       "line 6 refers to vertex 3, but the file has only 2 vertices: \"f 1/1 2/2 3/3\""},
      {"uvindex.obj", quad + "f 1/1 2/2 3/3\nf 1/1 3/3 4/9\n",
       "line 10 refers to texture coordinate 9, but the file has only 4 texture coordinates: \"f 1/1 3/3 4/9\""},
      {"letter.obj", quad + "f 1/1 3/3 x/4\n", "line 9 is unreadable: \"f 1/1 3/3 x/4\""},
      {"whole.ply", ply.substr(0, ply.size() - 1), ""},
      {"cut.ply", ply.substr(0, ply.size() - 3), "the file ends early, in line 17: \"3 0 2\""},
      {"index.ply", ply.substr(0, ply.size() - 2) + "7\n",
       "line 17 refers to vertex 7, but the file has only 4 vertices: \"3 0 2 7\""},
      {"whole.bin.ply", binary, ""},
      {"cut.bin.ply", binary.substr(0, binary.size() - 2), "the file ends early, in face 2 of 2"},
      {"cut.off", off.substr(0, off.size() - 3), "the file ends early, in line 8: \"3 0 2\""},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // These rows show that the checks let whole files through: both triangles have to arrive, six
    // indices in one chunk.
    if(c.error.empty()) {
      Mesh m(write(c.file, c.text), nullptr, dev());
      ASSERT_EQ(m.chunks.size(), 1u);
      EXPECT_EQ(m.chunks[0].indices.size(), 6u);
      continue;
    }
    EXPECT_EQ(errorBeforeImporter(dev(), write(c.file, c.text)), c.error);
  }
}

TEST_F(MeshImport, MeshesWithoutTrianglesAreSkipped) {
  write("m.mtl", "newmtl First\nKd 1 1 1\nnewmtl Second\nKd 1 1 1\n");
  // A file of nothing but lines has nothing to paint on.
  EXPECT_EQ(errorBeforeImporter(dev(), write("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nl 1 2\nl 2 3\n")),
            "mesh has no triangles");
  {
    // The lines are split off into a mesh of their own, which is dropped; the triangles keep
    // their material and every material of the file stays.
    LogCapture log;
    Mesh       m(write("mixed.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                          "usemtl Second\nl 1 2\nf 1/1 2/2 3/3\n"),
                 nullptr, dev());
    // The log line is written while the mesh is constructed, so the capture above has to exist
    // before it.
    EXPECT_TRUE(log.has("[E] importer: skip empty chunk"));
    ASSERT_EQ(m.chunks.size(), 1u);
    EXPECT_EQ(m.chunks[0].indices.size(), 3u);
    ASSERT_LT(m.chunks[0].material, m.materials.size());
    EXPECT_EQ(m.materials[m.chunks[0].material].name, "Second");
    // No triangle uses First, so it can be found in the mesh's material list alone.
    bool first = false;
    for(const auto& mat : m.materials)
      first = first || mat.name == "First";
    EXPECT_TRUE(first);
  }
}

// Files that lie, each of a kind the importer crashed on, never finished or took as an empty
// mesh: each is refused with its reason before the importer runs.
TEST_F(MeshImport, FilesThatLieNeverReachTheImporter) {
  const std::string quadOff = "nOFF\n3\n4 2 0\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n";
  const std::string binary  = binaryQuadPly();
  // Eleven is the length of "end_header" with its line break, so this is the offset of the first
  // vertex byte.
  const size_t      header  = binary.find("end_header\n") + 11;
  // Returns a copy of the binary PLY with the first occurrence of a word replaced. The word must
  // occur in it: otherwise find gives npos and replace throws.
  const auto        damaged = [&binary](const std::string& word, const std::string& by) {
    std::string s = binary;
    return s.replace(s.find(word), word.size(), by);
  };
  struct Case {
      const char* file;
      std::string text;
      std::string error;
  };
  // The first 12 bytes end right after the count line, so four vertices are claimed and none
  // follows. The NUL byte is added as a string of length one, because a literal would end there,
  // and the message shows it as a question mark.
  std::vector<Case> cases = {
      {"cut.off", quadOff.substr(0, 12), "the header claims 4 vertices, more than the 12 bytes of the file can hold"},
      {"nul.off", "nOFF\n3\n4 2 0\n-1 -1 0\n" + std::string(1, '\0') + "\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n",
       "line 5 is unreadable: \"?\""},
      {"nobreak.off", "4OFF8 6 0\n-1 -1 0 1\n1 -1 0 1\n1 1 0 1\n-1 1 0 1\n3 0 1 2\n3 0 2 3\n",
       "line 1 is unreadable: \"4OFF8 6 0\""},
      {"dimension0.off", "nOFF\n0\n200000000 2 0\n3 0 1 2\n3 0 2 3\n",
       "line 2 gives the vertices 0 coordinates, but the importer reads 1 to 3: \"0\""},
      {"binary.off", "OFF BINARY\n", "line 1 is unreadable: \"OFF BINARY\""},
      {"nloat.ply", damaged("float y", "nloat y"), "unknown property type \"nloat\" in line 5"},
      {"endheader.ply", binary.substr(0, header - 1), "the file ends early, in its header"},
      {"comment.ply", "ply\nformat ascii 1.0\ncomment C", "the file ends early, in its header"},
      {"face0.ply",
       "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
       "property float z\nelement face 0\nproperty list uchar int vertex_indices\nend_header\n",
       "mesh has no triangles"},
  };
  // Every cut of the binary PLY's header.
  for(size_t cut = 0; cut < header; ++cut)
    cases.push_back({"cutheader.ply", binary.substr(0, cut), "the file ends early, in its header"});
  for(const Case& c : cases) {
    // The header cuts share one file name, so the start of the text is added to the trace.
    SCOPED_TRACE(std::string(c.file) + ": " + c.text.substr(0, 60));
    // Writing under the same name replaces the file before, so the cuts do not mix.
    EXPECT_EQ(errorBeforeImporter(dev(), write(c.file, c.text)), c.error);
  }
  // The whole files import.
  EXPECT_EQ(Mesh(write("whole.ply", binary), nullptr, dev()).chunks.size(), 1u);
}

// The checks ask the import's callback whether to go on as they read a large file, before the
// importer reports anything: a cancel stops the import inside them.
TEST_F(MeshImport, TheChecksAskTheCallbackWhetherToGoOn) {
  // The lines end in a bare carriage return, so the checks have to take that as a line break as
  // well.
  std::string big = "v -1 -1 0\rv 1 -1 0\rv 1 1 0\rvt 0 0\rvt 1 0\rvt 1 1\r";
  // Unused normals fill the file to at least three polling steps, so that the callback is asked
  // while the checks still read.
  while(big.size() < 3 * MeshText::Poll::Step)
    big += "vn 0 0 1\r";
  big += "f 1/1 2/2 3/3\r";
  const auto path   = write("big.obj", big);
  auto       cancel = std::make_shared<Mesh::ImportCallback>();
  int        asked  = 0;
  cancel->progress  = [&](float fraction) {
    ++asked;
    // The importer has not started, so there is no progress to report and the fraction is 0.
    EXPECT_EQ(fraction, 0.f);
    return false;
  };
  EXPECT_EQ(importError(dev(), path, cancel), "mesh import cancelled");
  EXPECT_EQ(asked, 1) << "stopped at the first question";
  // The same file imports without a callback, so the failure above came from the cancel and not
  // from the content.
  EXPECT_EQ(Mesh(path, nullptr, dev()).chunks.size(), 1u);
}

TEST_F(MeshImport, PathWithoutUtf8FormIsRefused) {
  // The byte 0xff does not occur in valid UTF-8. The mesh text itself is complete, so the name is
  // what gets the file refused.
  const fs::path path = dir / "a\xff.obj";
  std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
  EXPECT_THROW(Mesh(path, nullptr, dev()), std::system_error);
}

TEST_F(MeshImport, ProgressReachesTheCallbackAndCanCancel) {
  const auto path = write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");

  auto counting      = std::make_shared<Mesh::ImportCallback>();
  int  calls         = 0;
  counting->progress = [&](float) {
    ++calls;
    return true;
  };
  Mesh ok(path, counting, dev());
  EXPECT_FALSE(ok.isEmpty());
  // How often progress is reported depends on the importer, so the test asks for one call at
  // least.
  EXPECT_GT(calls, 0);

  // An empty function lets the import run.
  EXPECT_FALSE(Mesh(path, std::make_shared<Mesh::ImportCallback>(), dev()).isEmpty());

  auto cancel      = std::make_shared<Mesh::ImportCallback>();
  cancel->progress = [](float) { return false; };
  // Returning false ends the import with this error, and no mesh is built.
  EXPECT_EQ(importError(dev(), path, cancel), "mesh import cancelled");

  // The importer's "unknown" (-1) and other reports outside 0..1 never reach the caller or the log.
  const struct {
      // NaN and values below 0 become 0, and values above 1 become 1: a report of 1.5 arrives as
      // 1.
      float reported, fraction;
  } reports[] = {{-1.f, 0.f}, {std::nanf(""), 0.f}, {0.f, 0.f}, {0.25f, 0.25f}, {1.f, 1.f}, {1.5f, 1.f}};
  for(const auto& r : reports)
    EXPECT_EQ(MeshFileReader::progressFraction(r.reported), r.fraction) << r.reported;

  // Without a callback object the progress goes to the debug log in whole percent.
  LogCapture log;
  Mesh       logged(path, nullptr, dev());
  // The percentages themselves depend on the importer, so one line with a number between prefix
  // and percent sign is enough.
  EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& l) {
    return TextShape::isNumberBetween(l, "[D] mesh import: ", "%");
  }));
}

}
