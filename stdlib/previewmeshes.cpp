#include "stdlib/previewmeshes.h"

#include "stdlib/surfacemeshbuilder.h"

#include <cmath>

namespace StdLib {

namespace {

using Vec3f = SurfaceMeshBuilder::Vec3f;
using Vec2f = SurfaceMeshBuilder::Vec2f;
using Patch = SurfaceMeshBuilder::Patch;

constexpr float Pi = 3.14159265358979f;
// The gap kept around every island, so that dilation and filtering stay inside it.
constexpr float Margin = 1.f / 64.f;

// The segment counts below are deliberately low. The 3D views tessellate every triangle at
// least nine times along each edge and shade with per-vertex normals, so at the few hundred
// pixels a preview is drawn at, a denser base mesh looks the same and only multiplies the
// vertices a software device has to produce on every render.

struct UvRect {
    float u0, v0, u1, v1;
    // s runs along u; t runs from v1 down to v0 when `down` is set (t = 0 at the top of a shape).
    Vec2f at(float s, float t, bool down = false) const {
      return {u0 + s * (u1 - u0), down ? v1 - t * (v1 - v0) : v0 + t * (v1 - v0)};
    }
    UvRect inset() const { return {u0 + Margin, v0 + Margin, u1 - Margin, v1 - Margin}; }
};

// A sphere with its poles on the Y axis; t = 0 is the top pole.
Patch spherePatch(Vec3f centre, float radius, UvRect uv, int segments) {
  Patch p;
  p.position = [=](float s, float t) {
    const float phi = 2 * Pi * s, theta = Pi * t;
    return Vec3f{centre[0] + radius * std::sin(theta) * std::cos(phi), centre[1] + radius * std::cos(theta),
                 centre[2] + radius * std::sin(theta) * std::sin(phi)};
  };
  p.uv        = [=](float s, float t) { return uv.at(s, t, true); };
  p.segmentsS = segments * 2;
  p.segmentsT = segments;
  return p;
}

// The side of an upright cylinder from y0 (bottom) to y1 (top); t = 0 is the top edge.
Patch cylinderSide(float radius, float y0, float y1, UvRect uv, int segments) {
  Patch p;
  p.position = [=](float s, float t) {
    const float phi = 2 * Pi * s;
    return Vec3f{radius * std::cos(phi), y1 - t * (y1 - y0), radius * std::sin(phi)};
  };
  p.uv        = [=](float s, float t) { return uv.at(s, t, true); };
  p.segmentsS = segments;
  p.segmentsT = 1;
  return p;
}

// A horizontal disc at height y, facing up or down, mapped onto a disc of radius rho in UV.
Patch disc(float radius, float y, bool facingUp, Vec2f uvCentre, float rho, int segments) {
  Patch p;
  p.position = [=](float s, float t) {
    const float phi = 2 * Pi * s;
    return Vec3f{radius * t * std::cos(phi), y, radius * t * std::sin(phi)};
  };
  p.uv = [=](float s, float t) {
    const float phi = 2 * Pi * s;
    // Seen from its front, the disc's texture is not mirrored.
    const float side = facingUp ? -1.f : 1.f;
    return Vec2f{uvCentre[0] + rho * t * std::cos(phi), uvCentre[1] + side * rho * t * std::sin(phi)};
  };
  p.segmentsS = segments;
  p.segmentsT = 2;
  p.flip      = !facingUp;
  return p;
}

// A flat square: corner o, edges e1 (along u) and e2 (along v), facing cross(e1, e2).
Patch quad(Vec3f o, Vec3f e1, Vec3f e2, UvRect uv, int segments) {
  Patch p;
  p.position = [=](float s, float t) {
    return Vec3f{o[0] + s * e1[0] + t * e2[0], o[1] + s * e1[1] + t * e2[1], o[2] + s * e1[2] + t * e2[2]};
  };
  p.uv        = [=](float s, float t) { return uv.at(s, t); };
  p.segmentsS = segments;
  p.segmentsT = segments;
  return p;
}

Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}

Mesh sphereMesh() {
  SurfaceMeshBuilder b("sphere");
  b.addPatch(spherePatch({0, 0, 0}, 1.f, UvRect{0, 0, 1, 1}.inset(), 16));
  return b.finish();
}

Mesh boxMesh() {
  SurfaceMeshBuilder b("box");
  // Each face: its outward normal and the direction that is "up" on it; the faces fill a
  // 3 x 2 grid of the tile.
  const struct {
      Vec3f normal, up;
  } faces[] = {
      {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}},
      {{0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, 1}},
  };
  for(int i = 0; i < 6; ++i) {
    const Vec3f  n = faces[i].normal, up = faces[i].up;
    const Vec3f  right = cross(up, n);
    const Vec3f  o     = {n[0] - right[0] - up[0], n[1] - right[1] - up[1], n[2] - right[2] - up[2]};
    const float  u0 = float(i % 3) / 3.f, v0 = float(i / 3) / 2.f;
    const UvRect cell = UvRect{u0, v0, u0 + 1.f / 3.f, v0 + 0.5f}.inset();
    b.addPatch(quad(o, {2 * right[0], 2 * right[1], 2 * right[2]}, {2 * up[0], 2 * up[1], 2 * up[2]}, cell, 2));
  }
  return b.finish();
}

Mesh planeMesh() {
  SurfaceMeshBuilder b("plane");
  b.addPatch(quad({-1, 0, 1}, {2, 0, 0}, {0, 0, -2}, UvRect{0, 0, 1, 1}.inset(), 4));
  return b.finish();
}

Mesh cylinderMesh() {
  SurfaceMeshBuilder b("cylinder");
  b.addPatch(cylinderSide(1.f, -1.f, 1.f, UvRect{0, 0.5f, 1, 1}.inset(), 32));
  b.addPatch(disc(1.f, 1.f, true, {0.25f, 0.25f}, 0.25f - Margin, 32));
  b.addPatch(disc(1.f, -1.f, false, {0.75f, 0.25f}, 0.25f - Margin, 32));
  return b.finish();
}

Mesh shaderBallMesh() {
  SurfaceMeshBuilder b("shaderball");
  // The ball takes most of the tile; the pedestal's neck sinks into it from below.
  b.addPatch(spherePatch({0, 0.25f, 0}, 0.7f, UvRect{0, 0.35f, 1, 1}.inset(), 12));
  b.addPatch(cylinderSide(0.25f, -0.7f, -0.3f, UvRect{0, 0.25f, 1, 0.35f}.inset(), 16));
  b.addPatch(cylinderSide(0.5f, -0.9f, -0.7f, UvRect{0, 0.15f, 1, 0.25f}.inset(), 24));
  b.addPatch(disc(0.5f, -0.7f, true, {0.1f, 0.075f}, 0.075f - Margin, 24));
  b.addPatch(disc(0.5f, -0.9f, false, {0.3f, 0.075f}, 0.075f - Margin, 24));
  return b.finish();
}

std::span<const PreviewMesh> previewMeshes() {
  static const PreviewMesh meshes[] = {
      {"meshes/shaderball.dmat", shaderBallMesh}, {"meshes/plane.dmat", planeMesh},       {"meshes/box.dmat", boxMesh},
      {"meshes/sphere.dmat", sphereMesh},         {"meshes/cylinder.dmat", cylinderMesh},
  };
  return meshes;
}

}
