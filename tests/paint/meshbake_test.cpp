// The mesh-map bakes on the GPU, over small meshes built here, against their formulas and a
// processor trace of the same rays.

#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "paint/mesh.h"
#include "platform/image/pixmap.h"
#include "tests/gpu/execfixture.h"
#include "tests/gpu/proceduralreference.h"
#include "tests/paint/meshfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using Tempest::TextureFormat;

namespace {

using Vec3f = std::array<float, 3>;
using Texel = std::array<float, 4>;

MeshVertex vertex(Vec3f p, float u, float v, Vec3f n = {0, 0, 1}) {
  MeshVertex r = MeshFixture::vertex(p[0], p[1], p[2], u, v);
  std::copy(n.begin(), n.end(), r.normal);
  return r;
}

// A quad as two triangles: corners a, b, c, d counter-clockwise, with their texture coordinates.
void addQuad(Mesh::Chunk& ch, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, const MeshVertex& d) {
  MeshFixture::addTriangle(ch, a, b, c);
  MeshFixture::addTriangle(ch, a, c, d);
}

// A quad in one chunk of its own, mapped to the UV rectangle [u0, u1] x [v0, v1].
void addFace(Mesh& m, uint64_t material, const std::array<Vec3f, 4>& p, Vec3f n, float u0, float v0, float u1,
             float v1) {
  auto& ch    = m.chunks.emplace_back();
  ch.name     = "face" + std::to_string(m.chunks.size());
  ch.material = material;
  addQuad(ch, vertex(p[0], u0, v0, n), vertex(p[1], u1, v0, n), vertex(p[2], u1, v1, n), vertex(p[3], u0, v1, n));
}

Mesh withMaterials(size_t count) {
  Mesh m;
  m.name = "fixture";
  m.materials.resize(count);
  for(size_t i = 0; i < count; ++i)
    m.materials[i].name = "material" + std::to_string(i);
  return m;
}

// The floor [0, 1]^2 at z = 0, facing up, mapped 1:1 onto tile (0, 0) of material 0.
void addFloor(Mesh& m) { addFace(m, 0, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {0, 0, 1}, 0, 0, 1, 1); }

// The processor's version of the ray test of the ambient bake.
uint32_t bitReverse(uint32_t v) {
  uint32_t r = 0;
  for(int i = 0; i < 32; ++i)
    r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

Vec3f sub(Vec3f a, Vec3f b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3f cross(Vec3f a, Vec3f b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(Vec3f a, Vec3f b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3f normalized(Vec3f a) {
  const float l = std::sqrt(dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}

std::optional<float> rayTriangle(Vec3f org, Vec3f dir, Vec3f a, Vec3f b, Vec3f c) {
  const Vec3f e1 = sub(b, a), e2 = sub(c, a);
  const Vec3f p   = cross(dir, e2);
  const float det = dot(e1, p);
  if(std::abs(det) < 1e-12f)
    return std::nullopt;
  const Vec3f s = sub(org, a);
  const float u = dot(s, p) / det;
  if(u < -1e-4f || u > 1.f + 1e-4f)
    return std::nullopt;
  const Vec3f q = cross(s, e1);
  const float v = dot(dir, q) / det;
  if(v < -1e-4f || u + v > 1.f + 1e-4f)
    return std::nullopt;
  return dot(e2, q) / det;
}

class MeshBake : public ZorvaTest::GpuExecTest {
  protected:
    // Tiles, bounds, GPU buffers and the tree, as after an import.
    Mesh& build(Mesh& m) {
      for(size_t i = 0; i < m.materials.size(); ++i) {
        if(m.materials[i].tiles.empty())
          m.collectUvTiles(i);
        m.groupTrianglesByTile(i);
      }
      m.collectVertexColors();
      m.computeChunkBounds();
      m.uploadBuffers(dev());
      m.buildAccelerationStructure(dev());
      return m;
    }

    RenderTarget target(TextureFormat f, uint32_t w, uint32_t h, float fill = 0.f) {
      RenderTarget t(dev(), f, w, h);
      exec->clear(t, {fill, fill, fill, fill});
      return t;
    }

    // Texels as floats in [0, 1]; one-channel formats fill the first component only.
    std::vector<Texel> read(const RenderTarget& t) {
      const auto         bytes = dev().readTexels(t.texture());
      std::vector<Texel> out(size_t(t.w()) * t.h(), Texel{0, 0, 0, 0});
      for(size_t i = 0; i < out.size(); ++i) {
        switch(t.format()) {
        case TextureFormat::RGBA16:
          for(size_t k = 0; k < 4; ++k) {
            uint16_t v;
            std::memcpy(&v, bytes.data() + i * 8 + k * 2, 2);
            out[i][k] = v / 65535.f;
          }
          break;
        case TextureFormat::R16: {
          uint16_t v;
          std::memcpy(&v, bytes.data() + i * 2, 2);
          out[i][0] = v / 65535.f;
          break;
        }
        case TextureFormat::RGBA8:
          for(size_t k = 0; k < 4; ++k)
            out[i][k] = bytes[i * 4 + k] / 255.f;
          break;
        default:
          ADD_FAILURE() << "unexpected format";
        }
      }
      return out;
    }

    // Keeps the map, four times enlarged, in the working folder to be looked at (one-channel
    // maps as grey).
    void keepPng(const RenderTarget& t, const std::string& name) {
      const auto      px = read(t);
      const uint32_t  z  = 4;
      Tempest::Pixmap p(t.w() * z, t.h() * z, Tempest::Pixmap::Format::RGBA);
      auto*           out = static_cast<uint8_t*>(p.data());
      for(uint32_t y = 0; y < p.h(); ++y)
        for(uint32_t x = 0; x < p.w(); ++x) {
          const Texel& v = px[(y / z) * t.w() + x / z];
          uint8_t*     o = out + (size_t(y) * p.w() + x) * 4;
          for(size_t k = 0; k < 3; ++k)
            o[k] = uint8_t(std::clamp(t.format() == TextureFormat::R16 ? v[0] : v[k], 0.f, 1.f) * 255.f + 0.5f);
          o[3] = 255;
        }
      p.save(name);
    }
};

}

TEST_F(MeshBake, TrianglesLandWhereTheirTileCoordinatesSay) {
  // Material 0: the square [0, 0.5]^2 of tile (0, 0) and a triangle with a corner at (1.5, 0.5)
  // of tile (1, 0); material 1 lies over the whole of tile (0, 0).
  Mesh m = withMaterials(2);
  addFace(m, 0, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {0, 0, 1}, 0, 0, 0.5f, 0.5f);
  {
    auto& ch = m.chunks.emplace_back();
    MeshFixture::addTriangle(ch, vertex({0, 0, 1}, 1.5f, 0.5f), vertex({1, 0, 1}, 1.9f, 0.5f),
                             vertex({0, 1, 1}, 1.5f, 0.9f));
  }
  addFace(m, 1, {{{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}}, {0, 0, 1}, 0, 0, 1, 1);
  build(m);
  ASSERT_EQ(m.materials[0].tiles, (std::vector<Mesh::Tile>{{0, 0}, {1, 0}}));
  const MeshDrawList list = m.drawList();

  const uint32_t W = 32, H = 32;
  struct Case {
      const char* what;
      void (GpuExec::*bake)(GpuExec::Target, const MeshDrawList&, uint64_t, size_t);
      TextureFormat format;
  };
  const Case cases[] = {
      {"position", &GpuExec::bakePosition, TextureFormat::RGBA16},
      {"normal", &GpuExec::bakeNormal, TextureFormat::RGBA16},
      {"id", &GpuExec::bakeIdMap, TextureFormat::RGBA8},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderTarget quarter = target(c.format, W, H, 0.7f);
    (exec.get()->*c.bake)(quarter, list, 0, 0);
    const auto px = read(quarter);
    for(uint32_t y = 0; y < H; ++y)
      for(uint32_t x = 0; x < W; ++x) {
        const Texel& t      = px[y * W + x];
        const bool   inside = x < W / 2 && y >= H / 2;
        if(inside)
          ASSERT_EQ(t[3], 1.f) << x << "," << y;
        else
          ASSERT_EQ(t, (Texel{0, 0, 0, 0})) << x << "," << y << " outside the island, or material 1";
      }

    RenderTarget second = target(c.format, W, H, 0.7f);
    (exec.get()->*c.bake)(second, list, 0, 1);
    const auto p2   = read(second);
    uint32_t   minX = W, maxY = 0, covered = 0;
    for(uint32_t y = 0; y < H; ++y)
      for(uint32_t x = 0; x < W; ++x)
        if(p2[y * W + x][3] == 1.f) {
          minX = std::min(minX, x);
          maxY = std::max(maxY, y);
          ++covered;
        }
    EXPECT_GT(covered, 0u);
    EXPECT_EQ(minX, W / 2) << "the corner at u = 1.5 starts at the middle column";
    EXPECT_EQ(maxY, H / 2 - 1) << "the corner at v = 0.5 ends just above the middle row";
  }
}

TEST_F(MeshBake, RasterBakesFollowTheirFormulas) {
  // One triangle whose position is a linear function of its texture coordinates, with a
  // slanted normal and a vertex colour; a second mesh flat along z.
  const Vec3f n     = {0.48f, 0.f, 0.64f}; // length 0.8: the bake normalises it
  auto        place = [](float u, float v) { return Vec3f{2 * u - 1, 3 * v, u + v}; };
  Mesh        m     = withMaterials(1);
  {
    auto& ch = m.chunks.emplace_back();
    auto  vx = [&](float u, float v) {
      MeshVertex r = vertex(place(u, v), u, v, n);
      r.color[0]   = 0.2f;
      r.color[1]   = 0.4f;
      r.color[2]   = 0.6f;
      r.color[3]   = 0.1f;
      return r;
    };
    MeshFixture::addTriangle(ch, vx(0.05f, 0.05f), vx(0.95f, 0.05f), vx(0.05f, 0.95f));
  }
  build(m);
  const MeshDrawList list = m.drawList();
  const Vec3f        lo = {-0.9f, 0.15f, 0.1f}, hi = {0.9f, 2.85f, 1.f};

  const uint32_t W = 48, H = 40;
  RenderTarget   pos = target(TextureFormat::RGBA16, W, H);
  RenderTarget   nor = target(TextureFormat::RGBA16, W, H);
  RenderTarget   id  = target(TextureFormat::RGBA8, W, H);
  exec->bakePosition(pos, list, 0, 0);
  exec->bakeNormal(nor, list, 0, 0);
  exec->bakeIdMap(id, list, 0, 0);
  const auto pp = read(pos), np = read(nor), ip = read(id);
  int        covered = 0;
  for(uint32_t y = 0; y < H; ++y)
    for(uint32_t x = 0; x < W; ++x) {
      const size_t i = y * W + x;
      if(pp[i][3] == 0.f)
        continue;
      ++covered;
      const float u = (x + 0.5f) / W, v = 1.f - (y + 0.5f) / H;
      const Vec3f p = place(u, v);
      for(size_t k = 0; k < 3; ++k)
        ASSERT_NEAR(pp[i][k], (p[k] - lo[k]) / (hi[k] - lo[k]), 2e-3f) << x << "," << y << " axis " << k;
      ASSERT_EQ(pp[i][3], 1.f);
      ASSERT_NEAR(np[i][0], (0.6f + 1) / 2, 1e-3f);
      ASSERT_NEAR(np[i][1], 0.5f, 1e-3f);
      ASSERT_NEAR(np[i][2], (0.8f + 1) / 2, 1e-3f);
      ASSERT_EQ(np[i][3], 1.f);
      ASSERT_EQ(ip[i], (Texel{51 / 255.f, 102 / 255.f, 153 / 255.f, 1.f}));
    }
  EXPECT_GT(covered, int(W * H) / 3);

  // Flat along z: that axis reads 0.5 instead of a division by zero.
  Mesh flat = withMaterials(1);
  addFloor(flat);
  build(flat);
  RenderTarget fp = target(TextureFormat::RGBA16, 16, 16);
  exec->bakePosition(fp, flat.drawList(), 0, 0);
  const auto fpx = read(fp);
  for(uint32_t y = 0; y < 16; ++y)
    for(uint32_t x = 0; x < 16; ++x) {
      const Texel& t = fpx[y * 16 + x];
      ASSERT_NEAR(t[0], (x + 0.5f) / 16, 2e-3f);
      ASSERT_NEAR(t[1], 1.f - (y + 0.5f) / 16, 2e-3f);
      ASSERT_NEAR(t[2], 0.5f, 1e-4f);
      ASSERT_EQ(t[3], 1.f);
    }
}

namespace {

// The closed box [0, 2] x [0, 1] x [0, 1], normals outwards, each face a chunk of its own (so
// every face's triangles carry the same chunk-local vertex numbers) in its own UV cell:
// -x in [0, .25]x[0, .25], +x in [.5, .75]x[0, .25], -z in [0, .25]x[.5, .75], +z in
// [.5, .75]x[.5, .75], -y and +y in the top row.
Mesh closedBox() {
  Mesh m = withMaterials(1);
  addFace(m, 0, {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}}, {-1, 0, 0}, 0, 0, .25f, .25f);
  addFace(m, 0, {{{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}}}, {1, 0, 0}, .5f, 0, .75f, .25f);
  addFace(m, 0, {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}, {0, 0, -1}, 0, .5f, .25f, .75f);
  addFace(m, 0, {{{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {0, 1, 1}}}, {0, 0, 1}, .5f, .5f, .75f, .75f);
  addFace(m, 0, {{{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1}}}, {0, -1, 0}, 0, .8f, .25f, .95f);
  addFace(m, 0, {{{0, 1, 0}, {2, 1, 0}, {2, 1, 1}, {0, 1, 1}}}, {0, 1, 0}, .5f, .8f, .75f, .95f);
  return m;
}

}

TEST_F(MeshBake, ThicknessIsTheDistanceToTheFarSideOverTheDiagonal) {
  Mesh box = closedBox();
  build(box);
  const uint32_t W = 64;
  RenderTarget   t = target(TextureFormat::R16, W, W, 0.3f);
  exec->bakeThickness(t, box.drawList(), 0, 0);
  keepPng(t, "meshbake_thickness_box.png");
  const auto  px   = read(t);
  const float diag = std::sqrt(6.f);
  auto        at   = [&](float u, float v) { return px[size_t((1 - v) * W) * W + size_t(u * W)][0]; };
  // From the x faces the ray crosses the box's length; from the z faces its height. The
  // points lie off the faces' diagonals, so each ray meets exactly one triangle of the far
  // face: the one with the same chunk-local vertex numbers as the triangle it starts on.
  EXPECT_NEAR(at(.1f, .18f), 2 / diag, 1e-3f) << "a triangle of another chunk with the same indices was skipped";
  EXPECT_NEAR(at(.6f, .18f), 2 / diag, 1e-3f);
  EXPECT_NEAR(at(.1f, .68f), 1 / diag, 1e-3f);
  EXPECT_NEAR(at(.6f, .68f), 1 / diag, 1e-3f);
  EXPECT_EQ(at(.9f, .3f), 0.f) << "outside the islands";

  // A lone plane: the ray into it meets nothing.
  Mesh plane = withMaterials(1);
  addFloor(plane);
  build(plane);
  RenderTarget p = target(TextureFormat::R16, 16, 16, 0.3f);
  exec->bakeThickness(p, plane.drawList(), 0, 0);
  for(const Texel& v : read(p))
    ASSERT_EQ(v[0], 0.f);
}

TEST_F(MeshBake, AmbientOcclusionOfAPlaneIsOneAndOfAGrooveBottomLow) {
  Mesh plane = withMaterials(1);
  addFloor(plane);
  build(plane);
  // The strips past whole tiles, and targets under one tile, are traced too (the target starts
  // grey so that anything left untraced shows).
  const uint32_t tile = uint32_t(GpuExec::BakeTileSize);
  for(auto [w, h] : {std::pair{tile + 36, tile + 6}, std::pair{40u, 40u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    RenderTarget ao = target(TextureFormat::R16, w, h, 0.3f);
    exec->bakeAmbient(ao, plane.drawList(), 0, 0, {});
    const auto px = read(ao);
    for(size_t i = 0; i < px.size(); ++i)
      ASSERT_EQ(px[i][0], 1.f) << "texel " << i % w << "," << i / w;
  }

  // A groove 0.2 wide and 2 deep along y; its floor is mapped onto the tile, its walls onto
  // another material.
  Mesh groove = withMaterials(2);
  addFace(groove, 0, {{{0, 0, 0}, {.2f, 0, 0}, {.2f, 2, 0}, {0, 2, 0}}}, {0, 0, 1}, 0, 0, 1, 1);
  addFace(groove, 1, {{{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}}}, {1, 0, 0}, 0, 0, 1, 1);
  addFace(groove, 1, {{{.2f, 0, 0}, {.2f, 2, 0}, {.2f, 2, 2}, {.2f, 0, 2}}}, {-1, 0, 0}, 0, 0, 1, 1);
  build(groove);
  RenderTarget ao = target(TextureFormat::R16, 32, 32);
  exec->bakeAmbient(ao, groove.drawList(), 0, 0, {});
  keepPng(ao, "meshbake_ambient_groove.png");
  const auto px = read(ao);
  EXPECT_LT(px[16 * 32 + 16][0], 0.5f);
  EXPECT_GT(px[16 * 32 + 16][0], 0.f) << "some rays leave through the opening";
}

TEST_F(MeshBake, AmbientHitCountMatchesAProcessorTraceOfTheSameRays) {
  // The floor, and a low wall beside it (another material) that catches part of the sky.
  Mesh m = withMaterials(2);
  addFloor(m);
  addFace(m, 1, {{{.7f, -1, 0}, {.7f, 2, 0}, {.7f, 2, .3f}, {.7f, -1, .3f}}}, {-1, 0, 0}, 0, 0, 1, 1);
  build(m);
  std::vector<std::array<Vec3f, 3>> triangles;
  for(const auto& ch : m.chunks)
    for(size_t i = 0; i + 2 < ch.drawIndices.size(); i += 3) {
      std::array<Vec3f, 3> t;
      for(size_t k = 0; k < 3; ++k)
        std::copy_n(ch.vertices[ch.drawIndices[i + k]].position, 3, t[k].begin());
      triangles.push_back(t);
    }
  const Vec3f lo = {0, -1, 0}, hi = {1, 2, .3f};
  const float tEnd = std::sqrt(dot(sub(hi, lo), sub(hi, lo)));

  const uint32_t W  = 16;
  RenderTarget   ao = target(TextureFormat::R16, W, W);
  exec->bakeAmbient(ao, m.drawList(), 0, 0, {});
  const auto px = read(ao);
  for(auto [x, y] : {std::pair{8u, 8u}, std::pair{5u, 12u}, std::pair{9u, 2u}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    const float fx = x + .5f, fy = y + .5f;
    const Vec3f org = {fx / W, 1.f - fy / W, 0.f};
    const float a   = ProceduralRef::randf(fx, fy, 0.f) * 2.f * 3.14159f;
    // The normal is +z, so the frame starts from (1, 0, 0).
    const Vec3f n    = {0, 0, 1};
    const Vec3f t    = normalized(cross({1, 0, 0}, n));
    const Vec3f b    = cross(n, t);
    int         hits = 0;
    for(uint32_t i = 0; i < 128; ++i) {
      const float xi0 = float(i) / 128.f, xi1 = float(bitReverse(i)) * 0x1p-32f;
      const float s   = std::sqrt(std::max(0.f, 1.f - xi0 * xi0));
      const float phi = 6.28319f * xi1 + a;
      Vec3f       dir;
      for(size_t k = 0; k < 3; ++k)
        dir[k] = t[k] * std::cos(phi) * s + b[k] * std::sin(phi) * s + n[k] * xi0;
      for(size_t tri = 2; tri < triangles.size(); ++tri) { // 0 and 1 are the floor
        const auto d = rayTriangle(org, dir, triangles[tri][0], triangles[tri][1], triangles[tri][2]);
        if(d && *d > 1e-4f && *d <= tEnd) {
          ++hits;
          break;
        }
      }
    }
    EXPECT_GT(hits, 0) << "the wall is in view";
    EXPECT_EQ(int(std::lround((1.f - px[y * W + x][0]) * 128.f)), hits);
  }
}

TEST_F(MeshBake, TracedBakeReportsEveryTileButTheLast) {
  Mesh plane = withMaterials(1);
  addFloor(plane);
  build(plane);
  // 2 x 2 tiles, the last row and column clipped to one pixel.
  const uint32_t     side = uint32_t(GpuExec::BakeTileSize) + 1;
  RenderTarget       ao   = target(TextureFormat::R16, side, side);
  std::vector<float> reported;
  const uint64_t     before = exec->submissions();
  exec->bakeAmbient(ao, plane.drawList(), 0, 0, [&](float f) { reported.push_back(f); });
  ASSERT_EQ(reported.size(), 4u);
  for(size_t i = 0; i < 4; ++i)
    EXPECT_EQ(reported[i], float(i) / 4.f);
  EXPECT_EQ(exec->submissions() - before, 4u) << "one submission per tile";
}

TEST_F(MeshBake, MeshWithoutExtentLeavesTracedTargetsCleared) {
  // Every vertex at one point: the rays would have no length.
  Mesh m = withMaterials(1);
  {
    auto& ch = m.chunks.emplace_back();
    MeshFixture::addTriangle(ch, vertex({1, 1, 1}, 0, 0), vertex({1, 1, 1}, 1, 0), vertex({1, 1, 1}, 0, 1));
  }
  build(m);
  for(bool ambient : {false, true}) {
    RenderTarget t = target(TextureFormat::R16, 16, 16, 0.3f);
    if(ambient)
      exec->bakeAmbient(t, m.drawList(), 0, 0, {});
    else
      exec->bakeThickness(t, m.drawList(), 0, 0);
    for(const Texel& v : read(t))
      ASSERT_EQ(v[0], 0.f);
  }
}

TEST_F(MeshBake, CurvatureSeparatesConvexFromConcave) {
  // Half a cylinder of radius 1 around the y axis, unrolled onto the tile; outward normals
  // make it convex, inward ones concave; a plane reads flat.
  auto cylinder = [](float sign) {
    Mesh      m     = withMaterials(1);
    auto&     ch    = m.chunks.emplace_back();
    const int steps = 16;
    for(int i = 0; i < steps; ++i) {
      auto at = [&](int k, float y) {
        const float a = 3.14159f * float(k) / steps;
        const Vec3f p = {std::cos(a), y, std::sin(a)};
        return vertex(p, float(k) / steps, y, {sign * p[0], 0, sign * p[2]});
      };
      addQuad(ch, at(i, 0), at(i + 1, 0), at(i + 1, 1), at(i, 1));
    }
    return m;
  };
  auto centre = [&](Mesh m, const std::string& png) {
    build(m);
    RenderTarget t = target(TextureFormat::R16, 64, 64);
    exec->bakeCurvature(t, m.drawList(), 0, 0);
    keepPng(t, png);
    return read(t)[32 * 64 + 32][0];
  };
  const float convex  = centre(cylinder(1), "meshbake_curvature_convex.png");
  const float concave = centre(cylinder(-1), "meshbake_curvature_concave.png");
  Mesh        plane   = withMaterials(1);
  addFloor(plane);
  const float flat = centre(std::move(plane), "meshbake_curvature_flat.png");
  EXPECT_NEAR(flat, 0.5f, 2e-3f);
  EXPECT_GT(std::abs(convex - 0.5f), 0.02f);
  EXPECT_GT(std::abs(concave - 0.5f), 0.02f);
  EXPECT_LT((convex - 0.5f) * (concave - 0.5f), 0.f) << "convex and concave on opposite sides of flat";
}
