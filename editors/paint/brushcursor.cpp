/*
 * Computes the matrix and turn that place the brush ring, either on a mesh surface or in the flat
 * UV layout. Both scale the quad by the brush size times Stroke::SizeUnit.
 */
#include "editors/paint/brushcursor.h"

#include "paint/stroke.h"

#include <cmath>

BrushCursorBlock brushCursorOnMesh(const Tempest::Matrix4x4& viewProjection, const Tempest::Matrix4x4& model,
                                   const MeshPicker::Hit& hit, float maxExtent, float brushSize) {
  const Vec3         n     = VecMath::normalized(hit.normal);
  const FrameAxes    view  = FrameAxes::ofView(viewProjection * model);
  const TangentFrame fixed = tangentFrame(n, FrameAxes::fixed());
  const TangentFrame seen  = tangentFrame(n, view);
  const float        s     = maxExtent * brushSize * Paint::Stroke::SizeUnit;

  // Quad coordinates (x, y, z) to position + s (x tangent + y bitangent + z normal).
  const Vec3 axes[3] = {fixed.tangent, fixed.bitangent, fixed.normal};
  float      b[16]   = {};
  // Each axis fills one group of four elements, with the fourth left at 0; the hit position goes
  // to elements 12 to 14.
  for(int c = 0; c < 3; ++c) {
    b[c * 4 + 0] = s * axes[c].x;
    b[c * 4 + 1] = s * axes[c].y;
    b[c * 4 + 2] = s * axes[c].z;
  }
  b[12] = hit.position.x;
  b[13] = hit.position.y;
  b[14] = hit.position.z;
  b[15] = 1;

  BrushCursorBlock block;
  block.matrix = viewProjection * model * Tempest::Matrix4x4(b);
  // The angle of the view's tangent measured in the fixed frame: equal tangents give atan2(0, 1) =
  // 0, and one along the fixed bitangent gives a quarter turn.
  block.angle  = std::atan2(VecMath::dot(fixed.bitangent, seen.tangent), VecMath::dot(fixed.tangent, seen.tangent));
  return block;
}

BrushCursorBlock brushCursorInUv(const Tempest::Matrix4x4& model, const Vec3& uvPosition, float brushSize) {
  BrushCursorBlock block;
  block.matrix = model;
  // Maps 0..1 to -1..1, so 0.25 becomes -0.5; the size is doubled below for the same reason.
  block.matrix.translate(2 * uvPosition.x - 1, 2 * uvPosition.y - 1, 0);
  block.matrix.scale(2 * brushSize * Paint::Stroke::SizeUnit);
  return block;
}
