/*
 * Samples parametric patches into one vertex and index list and hands the result out as a mesh.
 * The constructor sets up the single material and chunk, each addPatch call appends its own grid
 * of vertices and the triangles between them, and finish moves the mesh out, so it comes last and
 * once per builder. A patch that gives no usable normal or texture direction throws
 * std::logic_error.
 */
#include "stdlib/surfacemeshbuilder.h"

#include <cmath>
#include <stdexcept>

namespace StdLib {

namespace {

using Vec3f = SurfaceMeshBuilder::Vec3f;
using Vec2f = SurfaceMeshBuilder::Vec2f;

Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3f add(const Vec3f& a, const Vec3f& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3f scale(const Vec3f& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(const Vec3f& a, const Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3f normalized(const Vec3f& a) {
  const float l = std::sqrt(dot(a, a));
  // Written as a negation so that a NaN length is refused along with zero.
  if(!(l > 0.f))
    throw std::logic_error("surface mesh: a derivative vanishes");
  return scale(a, 1.f / l);
}
// a without its part along the unit vector n, made unit.
Vec3f orthogonalTo(const Vec3f& a, const Vec3f& n) { return normalized(sub(a, scale(n, dot(a, n)))); }

// The parameter step of the central differences; derivatives at a collapsed edge (a pole)
// are taken this far inside the patch, where they still have a direction.
constexpr float Step = 1e-3f;

}

SurfaceMeshBuilder::SurfaceMeshBuilder(std::string name) {
  mesh.name = std::move(name);
  mesh.yUp  = 1;
  mesh.materials.resize(1);
  mesh.materials[0].name = "Default";
  chunk.name             = mesh.name;
  chunk.material         = 0;
}

// Vertices are not shared between patches, nor across a seam where s = 0 meets s = 1, because the
// texture coordinates can differ there. A patch of 2 by 1 segments adds 3 * 2 = 6 vertices.
void SurfaceMeshBuilder::addPatch(const Patch& patch) {
  const uint32_t first = uint32_t(chunk.vertices.size());
  const int      ns    = patch.segmentsS;
  const int      nt    = patch.segmentsT;

  for(int j = 0; j <= nt; ++j) {
    for(int i = 0; i <= ns; ++i) {
      const float s = float(i) / float(ns);
      const float t = float(j) / float(nt);
      // Derivatives by central differences inside [Step, 1 − Step]: exact enough for the
      // smooth patches here and defined at collapsed edges.
      const float ds = std::fmin(std::fmax(s, Step), 1.f - Step);
      const float dt = std::fmin(std::fmax(t, Step), 1.f - Step);
      // The two samples lie 2 * Step apart, hence the factor 0.5 / Step. At s = 0, ds is 0.001 and
      // the samples are taken at 0 and 0.002, so the patch is not evaluated outside [0, 1].
      const Vec3f ps = scale(sub(patch.position(ds + Step, dt), patch.position(ds - Step, dt)), 0.5f / Step);
      const Vec3f pt = scale(sub(patch.position(ds, dt + Step), patch.position(ds, dt - Step)), 0.5f / Step);
      const Vec2f us = patch.uv(ds + Step, dt), us0 = patch.uv(ds - Step, dt);
      const Vec2f ut = patch.uv(ds, dt + Step), ut0 = patch.uv(ds, dt - Step);
      // The Jacobian of (u, v) over (s, t), inverted: ∂p/∂u and ∂p/∂v by the chain rule.
      const float a = (us[0] - us0[0]) * 0.5f / Step, b = (ut[0] - ut0[0]) * 0.5f / Step;
      const float c = (us[1] - us0[1]) * 0.5f / Step, d = (ut[1] - ut0[1]) * 0.5f / Step;
      const float det = a * d - b * c;
      // Only the size counts: a negative determinant, as when v falls while t grows, is a valid
      // mapping. Near zero the division below would blow up.
      if(std::fabs(det) < 1e-12f)
        throw std::logic_error("surface mesh: texture coordinates fold over");
      // The inverse Jacobian gives ∂s/∂u = d / det and ∂t/∂u = -c / det; for v they are -b / det
      // and a / det.
      const Vec3f pu = scale(add(scale(ps, d), scale(pt, -c)), 1.f / det);
      const Vec3f pv = scale(add(scale(ps, -b), scale(pt, a)), 1.f / det);

      Vec3f n = normalized(cross(ps, pt));
      if(patch.flip)
        n = scale(n, -1.f);

      const Vec3f p         = patch.position(s, t);
      const Vec2f uv        = patch.uv(s, t);
      const Vec3f tangent   = orthogonalTo(pu, n);
      const Vec3f bitangent = orthogonalTo(pv, n);

      MeshVertex v{};
      for(int k = 0; k < 3; ++k) {
        v.position[k]  = p[k];
        v.normal[k]    = n[k];
        v.tangent[k]   = tangent[k];
        v.bitangent[k] = bitangent[k];
      }
      v.uv[0] = uv[0];
      v.uv[1] = uv[1];
      chunk.vertices.push_back(v);
    }
  }

  // Rows of ns + 1 vertices: with ns = 2, at(1, 1) is first + 1 * 3 + 1 = first + 4.
  const auto at          = [&](int i, int j) { return first + uint32_t(j * (ns + 1) + i); };
  const auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c) {
    if(patch.flip)
      std::swap(b, c);
    const auto pos = [&](uint32_t k) {
      const auto& p = chunk.vertices[k].position;
      return Vec3f{p[0], p[1], p[2]};
    };
    // The cross product is as long as twice the triangle's area. Skipping a triangle leaves its
    // vertices in place; only the indices are missing.
    const Vec3f area = cross(sub(pos(b), pos(a)), sub(pos(c), pos(a)));
    if(dot(area, area) < 1e-14f)
      return;
    chunk.indices.insert(chunk.indices.end(), {a, b, c});
  };
  for(int j = 0; j < nt; ++j)
    for(int i = 0; i < ns; ++i) {
      // Counter-clockwise about the normal: s first, then t.
      addTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      addTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
}

Mesh SurfaceMeshBuilder::finish() {
  // Has to be copied while the chunk still holds its indices; the next line moves the chunk away.
  chunk.drawIndices = chunk.indices;
  mesh.chunks.push_back(std::move(chunk));
  chunk = Mesh::Chunk();
  mesh.collectUvTiles(0);
  mesh.groupTrianglesByTile(0);
  mesh.collectVertexColors();
  mesh.computeChunkBounds();
  return std::move(mesh);
}

}
