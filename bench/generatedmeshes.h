#pragma once

// Meshes of the sizes artists paint, generated for the mesh benchmarks: a torus knot with
// texture coordinates and a tangent frame, and a flat grid.

#include "tests/ui/widgets/meshfixtures.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace ZorvaBench {

// A (2, 3) torus knot within a radius of about 1.3: a tube of `sides` sides around the knot's
// curve, cut into `segments` rings: 2 x segments x sides triangles, u along the curve and v
// around the tube.
inline ZorvaTest::MeshPart torusKnot(int segments, int sides) {
  using V3          = std::array<float, 3>;
  const float pi    = 3.14159265f;
  const float tube  = 0.15f;
  const auto  curve = [](float t) -> V3 {
    const float r = 2 + std::cos(3 * t);
    return {0.4f * r * std::cos(2 * t), 0.4f * r * std::sin(2 * t), 0.4f * std::sin(3 * t)};
  };
  const auto sub  = [](V3 a, V3 b) { return V3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  const auto add  = [](V3 a, V3 b) { return V3{a[0] + b[0], a[1] + b[1], a[2] + b[2]}; };
  const auto norm = [](V3 a) {
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return V3{a[0] / l, a[1] / l, a[2] / l};
  };
  const auto cross = [](V3 a, V3 b) {
    return V3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };

  ZorvaTest::MeshPart p;
  p.vertices.reserve(size_t(segments + 1) * size_t(sides + 1));
  for(int i = 0; i <= segments; ++i) {
    const float t = 2 * pi * float(i) / float(segments);
    const V3    c = curve(t);
    const V3    T = norm(sub(curve(t + 0.001f), c));
    const V3    B = norm(cross(T, add(curve(t + 0.001f), c)));
    const V3    N = cross(B, T);
    for(int j = 0; j <= sides; ++j) {
      const float a      = 2 * pi * float(j) / float(sides);
      const V3    n      = {std::cos(a) * N[0] + std::sin(a) * B[0], std::cos(a) * N[1] + std::sin(a) * B[1],
                            std::cos(a) * N[2] + std::sin(a) * B[2]};
      MeshVertex  v      = ZorvaTest::meshVertex(c[0] + tube * n[0], c[1] + tube * n[1], c[2] + tube * n[2],
                                                 float(i) / float(segments), float(j) / float(sides), n[0], n[1], n[2]);
      const V3    around = cross(n, T);
      for(int k = 0; k < 3; ++k) {
        v.tangent[k]   = T[k];
        v.bitangent[k] = around[k];
      }
      p.vertices.push_back(v);
    }
  }
  p.indices.reserve(size_t(segments) * size_t(sides) * 6);
  for(int i = 0; i < segments; ++i)
    for(int j = 0; j < sides; ++j) {
      const uint32_t a = uint32_t(i * (sides + 1) + j);
      const uint32_t b = a + uint32_t(sides) + 1;
      p.indices.insert(p.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  return p;
}

// The 131,072-triangle knot of the mesh goals.
inline ZorvaTest::MeshPart meshGoalKnot() { return torusKnot(1024, 64); }

// The 1,002,528-triangle grid of the mesh goals: the square [-1, 1]² of 708 x 708 cells.
inline ZorvaTest::MeshPart meshGoalGrid() { return ZorvaTest::square(1.f, 708); }

}
