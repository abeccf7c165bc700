// The installed preview meshes: loaded like any paint mesh, checked for their shape, their
// tangent frames and their UV layout, and drawn to pictures to look at.

#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "paint/paintmesh.h"
#include "platform/image/pixmap.h"
#include "tests/gpu/execfixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using StdLibTest::Installed;

using Vec3f = std::array<float, 3>;

Vec3f vec(const float* p) { return {p[0], p[1], p[2]}; }
Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const Vec3f& a, const Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const Vec3f& a) { return std::sqrt(dot(a, a)); }
Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// What the tests expect of one mesh. All three tests walk the same table, so a new row is checked
// for shape, tangent frames and UV layout at once; picture becomes the middle part of both picture
// names.
struct MeshCase {
    const char* path;
    const char* picture;
    Vec3f       min, max;  // the bounding box
    // The box alone would let a vertex sit in its corner: (1, 1, 1) fits the sphere's box but lies
    // 1.73 from the origin, which this limit of 1 rejects.
    float       radius;    // no vertex lies farther from the origin
    float       tolerance; // for the box
};

// The roots are distances to the farthest points: sqrt(3) to the box corner (1, 1, 1), sqrt(2) to
// the plane's corner (1, 0, 1) and to the cylinder's rim, one out and one up.
const MeshCase Meshes[] = {
    {"meshes/sphere.dmat", "sphere", {-1, -1, -1}, {1, 1, 1}, 1.f, 1e-3f},
    {"meshes/box.dmat", "box", {-1, -1, -1}, {1, 1, 1}, std::sqrt(3.f), 1e-5f},
    {"meshes/plane.dmat", "plane", {-1, 0, -1}, {1, 0, 1}, std::sqrt(2.f), 1e-5f},
    {"meshes/cylinder.dmat", "cylinder", {-1, -1, -1}, {1, 1, 1}, std::sqrt(2.f), 1e-3f},
    {"meshes/shaderball.dmat", "shaderball", {-0.7f, -0.9f, -0.7f}, {0.7f, 0.95f, 0.7f}, 1.05f, 1e-3f},
};

// Counts, per texel of a size x size grid over tile (0, 0), the triangles whose UV image
// covers the texel's centre strictly inside: triangles that only share an edge never both
// count a texel, so a count above one means two islands (or two triangles) overlap.
std::vector<uint8_t> uvCoverage(const Mesh& m, int size) {
  std::vector<uint8_t> count(size_t(size) * size, 0);
  for(const auto& ch : m.chunks)
    for(size_t i = 0; i + 2 < ch.indices.size(); i += 3) {
      float u[3], v[3];
      for(int k = 0; k < 3; ++k) {
        // Scaled to texel units, so that texel x spans x to x + 1 and has its centre at x + 0.5.
        u[k] = ch.vertices[ch.indices[i + k]].uv[0] * size;
        v[k] = ch.vertices[ch.indices[i + k]].uv[1] * size;
      }
      // Twice the signed area. (0,0), (4,0), (0,4) gives 16 and the mirrored order -16; dividing
      // the edge values by it makes them positive inside for either winding, so mirrored islands
      // count as well.
      const float area = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
      // A triangle collapsed in UV space covers no centre, and its area would be a zero divisor
      // below.
      if(area == 0.f)
        continue;
      // The range of texels to try, cut to the grid: parts outside the tile are dropped, not
      // wrapped round. It may be a texel too wide, since the edge test below decides.
      const int x0 = std::max(0, int(std::floor(std::min({u[0], u[1], u[2]}))));
      const int x1 = std::min(size - 1, int(std::ceil(std::max({u[0], u[1], u[2]}))));
      const int y0 = std::max(0, int(std::floor(std::min({v[0], v[1], v[2]}))));
      const int y1 = std::min(size - 1, int(std::ceil(std::max({v[0], v[1], v[2]}))));
      for(int y = y0; y <= y1; ++y)
        for(int x = x0; x <= x1; ++x) {
          const float px = x + 0.5f, py = y + 0.5f;
          bool        inside = true;
          for(int e = 0; e < 3 && inside; ++e) {
            const int   a = e, b = (e + 1) % 3;
            // The three values are the point's barycentric weights and sum to 1. For (0,0), (4,0),
            // (0,4) the centre (0.5, 0.5) gives 0.125, 0.75 and 0.125. The centre (1.5, 2.5) lies
            // on the slanted edge and gives 0 there, so neither this triangle nor its neighbour
            // across that edge counts it.
            const float w = ((u[b] - u[a]) * (py - v[a]) - (v[b] - v[a]) * (px - u[a])) / area;
            inside        = w > 1e-6f;
          }
          if(inside)
            ++count[size_t(y) * size + x];
        }
    }
  return count;
}

// Takes the pixels row by row from the top. The loop runs over rgb, so rgb must hold no more than
// w * h entries.
void savePicture(const std::string& name, int w, int h, const std::vector<std::array<uint8_t, 3>>& rgb) {
  Tempest::Pixmap p(uint32_t(w), uint32_t(h), Tempest::Pixmap::Format::RGBA);
  auto*           out = static_cast<uint8_t*>(p.data());
  for(size_t i = 0; i < rgb.size(); ++i) {
    // Three bytes go into each four-byte pixel; the fourth is set to opaque.
    std::memcpy(out + i * 4, rgb[i].data(), 3);
    out[i * 4 + 3] = 255;
  }
  p.save(name);
}

// An orthographic view of the mesh as the views show it (turned 90° about X), from the
// front, above and to the side, coloured by its normals: enough to see the shape, the
// winding (back faces are drawn red) and smooth shading.
void keepView(const Mesh& m, const std::string& name) {
  const int                           n = 256;
  // Infinity lets the first triangle at a pixel win; from then on a smaller z is nearer.
  std::vector<float>                  depth(size_t(n) * n, std::numeric_limits<float>::infinity());
  std::vector<std::array<uint8_t, 3>> rgb(size_t(n) * n, {40, 40, 48});
  const float                         yaw = 0.6f, pitch = 0.45f;
  // Gives x to the right, y up and z away from the viewer. It has no translation or scale, so it
  // serves positions and normals alike and keeps a normal's length.
  const auto                          view = [&](Vec3f p) {
    // Y-up mesh turned to Z-up as the views do, then the camera's yaw and pitch.
    p = {p[0], -p[2], p[1]};
    const Vec3f a = {p[0] * std::cos(yaw) - p[1] * std::sin(yaw), p[0] * std::sin(yaw) + p[1] * std::cos(yaw), p[2]};
    return Vec3f{a[0], a[1] * std::sin(pitch) + a[2] * std::cos(pitch),
                 a[1] * std::cos(pitch) - a[2] * std::sin(pitch)};
  };
  for(const auto& ch : m.chunks)
    for(size_t i = 0; i + 2 < ch.indices.size(); i += 3) {
      Vec3f s[3], nv[3];
      for(int k = 0; k < 3; ++k) {
        const auto& v = ch.vertices[ch.indices[i + k]];
        const Vec3f p = view(vec(v.position));
        // One unit is 0.42 of the picture: x = 1 lands near column 235.5 and y = 1 near row 20.5.
        // Whatever falls outside is cut by the pixel ranges below. z stays unscaled, as it is used
        // just for comparing depths.
        s[k]          = {(p[0] * 0.42f + 0.5f) * n, (0.5f - p[1] * 0.42f) * n, p[2]};
        nv[k]         = view(vec(v.normal));
      }
      const float area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
      if(area == 0.f)
        continue;
      // A triangle that runs counter-clockwise as seen by the viewer has a negative area here:
      // (0,0), (1,0), (0,-1) goes right, then up the screen, and gives -1.
      const bool back = area > 0.f; // the screen's y runs down
      const int  x0   = std::max(0, int(std::min({s[0][0], s[1][0], s[2][0]})));
      const int  x1   = std::min(n - 1, int(std::max({s[0][0], s[1][0], s[2][0]})) + 1);
      const int  y0   = std::max(0, int(std::min({s[0][1], s[1][1], s[2][1]})));
      const int  y1   = std::min(n - 1, int(std::max({s[0][1], s[1][1], s[2][1]})) + 1);
      for(int y = y0; y <= y1; ++y)
        for(int x = x0; x <= x1; ++x) {
          const float px = x + 0.5f, py = y + 0.5f;
          float       w[3];
          bool        inside = true;
          for(int e = 0; e < 3; ++e) {
            const Vec3f& a = s[(e + 1) % 3];
            const Vec3f& b = s[(e + 2) % 3];
            // The weight of corner e comes from the edge opposite to it, between the other two
            // corners. Dividing by the signed area keeps back faces in the picture instead of
            // dropping them.
            w[e]           = ((b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])) / area;
            // Zero counts as inside, unlike in uvCoverage: a pixel on a shared edge may be drawn
            // twice, which the depth test settles, but no gap shows between the triangles.
            inside         = inside && w[e] >= 0.f;
          }
          if(!inside)
            continue;
          const float z = w[0] * s[0][2] + w[1] * s[1][2] + w[2] * s[2][2];
          float&      d = depth[size_t(y) * n + x];
          if(z >= d)
            continue;
          // Set before the colour is chosen, so a red back face also hides what lies behind it.
          d = z;
          Vec3f nn{};
          for(int k = 0; k < 3; ++k)
            for(int c = 0; c < 3; ++c)
              nn[c] += w[k] * nv[k][c];
          const float l = length(nn);
          auto&       o = rgb[size_t(y) * n + x];
          if(back) {
            o = {220, 30, 30};
            continue;
          }
          // Maps -1..1 to 0..255, so a component of 0 becomes 127. Dividing by the length is
          // needed because a blend of unit normals is shorter than one.
          for(int c = 0; c < 3; ++c)
            o[c] = uint8_t(std::clamp((nn[c] / l * 0.5f + 0.5f) * 255.f, 0.f, 255.f));
        }
    }
  savePicture(name, n, n, rgb);
}

class StdLibMeshes : public ZorvaTest::GpuExecTest {
  protected:
    void load(Paint::PaintMesh& doc, const char* path) {
      // Hands back a target of the image's size without copying the pixels into it; the tests here
      // read geometry alone.
      const Paint::TargetUpload upload = [this](const Tempest::Pixmap& image, bool) {
        return RenderTarget(dev(), Tempest::TextureFormat::RGBA8, image.w(), image.h());
      };
      doc.load(Installed / path, dev(), upload);
    }
};

}

TEST_F(StdLibMeshes, EachHasOneTileAndItsShape) {
  for(const MeshCase& c : Meshes) {
    SCOPED_TRACE(c.path);
    Paint::PaintMesh doc;
    // A mesh that fails to load ends the whole test, while a failed EXPECT lets the remaining
    // meshes be checked.
    ASSERT_NO_THROW(load(doc, c.path));
    const Mesh& m = doc.mesh;
    EXPECT_EQ(m.yUp, 1);
    ASSERT_EQ(doc.textureSets.size(), 1u);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].tiles, (std::vector<Mesh::Tile>{{0, 0}}));
    ASSERT_FALSE(m.isEmpty());

    float farthest = 0;
    for(const auto& ch : m.chunks)
      for(const auto& v : ch.vertices) {
        EXPECT_GE(v.uv[0], 0.f);
        EXPECT_LE(v.uv[0], 1.f);
        EXPECT_GE(v.uv[1], 0.f);
        EXPECT_LE(v.uv[1], 1.f);
        farthest = std::max(farthest, length(vec(v.position)));
      }
    EXPECT_LE(farthest, c.radius + 1e-4f);
    // The box is the one the mesh carries, whereas the farthest distance above is measured from
    // the vertices themselves.
    const Vec3f lo = {m.bounds.min.x, m.bounds.min.y, m.bounds.min.z};
    const Vec3f hi = {m.bounds.max.x, m.bounds.max.y, m.bounds.max.z};
    for(int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], c.min[k], c.tolerance) << "axis " << k;
      EXPECT_NEAR(hi[k], c.max[k], c.tolerance) << "axis " << k;
    }
    // Drawn after the EXPECT checks, which do not stop the test, so a mesh of the wrong shape
    // still leaves its picture.
    keepView(m, std::string("stdlib_") + c.picture + "_view.png");
  }
}

TEST_F(StdLibMeshes, TangentFramesAreUnitOrthogonalAndFollowTheTextureCoordinates) {
  for(const MeshCase& c : Meshes) {
    SCOPED_TRACE(c.path);
    Paint::PaintMesh doc;
    load(doc, c.path);
    // Faults are summed and reported once per mesh instead of once per vertex. A bad vertex shared
    // by several triangles can add to the sum for each of them.
    size_t bad = 0;
    for(const auto& ch : doc.mesh.chunks) {
      for(const auto& v : ch.vertices) {
        const Vec3f n = vec(v.normal), t = vec(v.tangent), b = vec(v.bitangent);
        // Tangent and bitangent must both be perpendicular to the normal but are not compared with
        // each other, so a sheared UV mapping passes.
        if(std::abs(length(n) - 1.f) > 1e-3f || std::abs(length(t) - 1.f) > 1e-3f ||
           std::abs(length(b) - 1.f) > 1e-3f || std::abs(dot(n, t)) > 1e-3f || std::abs(dot(n, b)) > 1e-3f)
          ++bad;
      }
      // Per triangle: its face faces the way its vertex normals do, and the vertex tangents
      // and bitangents point along its ∂p/∂u and ∂p/∂v.
      for(size_t i = 0; i + 2 < ch.indices.size(); i += 3) {
        const auto& a  = ch.vertices[ch.indices[i]];
        const auto& b  = ch.vertices[ch.indices[i + 1]];
        const auto& cc = ch.vertices[ch.indices[i + 2]];
        const Vec3f e1 = sub(vec(b.position), vec(a.position)), e2 = sub(vec(cc.position), vec(a.position));
        const float du1 = b.uv[0] - a.uv[0], dv1 = b.uv[1] - a.uv[1];
        const float du2 = cc.uv[0] - a.uv[0], dv2 = cc.uv[1] - a.uv[1];
        // Solves e1 = dpdu * du1 + dpdv * dv1 and the same for e2. With e1 = (2,0,0), e2 =
        // (0,0,-2), du1 = dv2 = 0.5 and du2 = dv1 = 0, det is 0.25, dpdu is (4,0,0) and dpdv is
        // (0,0,-4).
        const float det = du1 * dv2 - du2 * dv1;
        ASSERT_NE(det, 0.f) << "a triangle without UV area";
        Vec3f dpdu, dpdv;
        for(int k = 0; k < 3; ++k) {
          dpdu[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
          dpdv[k] = (e2[k] * du1 - e1[k] * du2) / det;
        }
        const Vec3f face = cross(e1, e2);
        for(const auto* v : {&a, &b, &cc}) {
          // Just the signs are tested, meaning less than 90 degrees apart: smooth vertex normals
          // and tangents lean away from those of the flat triangle.
          if(dot(face, vec(v->normal)) <= 0.f || dot(dpdu, vec(v->tangent)) <= 0.f ||
             dot(dpdv, vec(v->bitangent)) <= 0.f)
            ++bad;
        }
      }
    }
    EXPECT_EQ(bad, 0u);
  }
}

TEST_F(StdLibMeshes, IslandsDoNotOverlapInUvSpace) {
  for(const MeshCase& c : Meshes) {
    SCOPED_TRACE(c.path);
    Paint::PaintMesh doc;
    load(doc, c.path);
    const int                           n           = 256;
    const auto                          count       = uvCoverage(doc.mesh, n);
    size_t                              overlapping = 0, covered = 0;
    std::vector<std::array<uint8_t, 3>> rgb(count.size());
    // Row 0 of the counts is v = 0, so the rows are turned over for the picture: i = 0 goes to 255
    // * 256 = 65280, the start of the last row.
    for(size_t i = 0; i < count.size(); ++i) {
      overlapping += count[i] > 1;
      covered += count[i] > 0;
      // Drawn as the maps are stored: v = 1 at the top.
      rgb[(n - 1 - i / n) * n + i % n] = count[i] == 0   ? std::array<uint8_t, 3>{20, 20, 20}
                                         : count[i] == 1 ? std::array<uint8_t, 3>{90, 170, 90}
                                                         : std::array<uint8_t, 3>{230, 40, 40};
    }
    // Saved ahead of the checks; overlaps show up red.
    savePicture(std::string("stdlib_") + c.picture + "_uv.png", n, n, rgb);
    EXPECT_EQ(overlapping, 0u);
    // The islands use the tile: at least a third of it is covered.
    EXPECT_GT(covered, count.size() / 3);
  }
}
