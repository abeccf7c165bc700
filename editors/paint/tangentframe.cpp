/*
 * Builds surface frames from a normal and two reference axes, and measures how far the camera's
 * frame is turned against the fixed one.
 */
#include "editors/paint/tangentframe.h"

#include <cmath>

namespace VecMath {

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalized(const Vec3& a) {
  const float l = std::sqrt(dot(a, a));
  return l != 0 ? Vec3{a.x / l, a.y / l, a.z / l} : a;
}

}

using namespace VecMath;

FrameAxes FrameAxes::fixed() { return FrameAxes{Vec3{0, 0, 1}, Vec3{1, 0, 0}}; }

FrameAxes FrameAxes::ofView(const Tempest::Matrix4x4& viewProjectionModel) {
  const Tempest::Matrix4x4 m = viewProjectionModel.inverted();
  // The last argument tells a point (1, moved by the translation) from a direction (0, not moved).
  const auto               o = m.project(0, 0, 0, 1);
  const auto               x = m.project(1, 0, 0, 0);
  return FrameAxes{normalized(Vec3{o[0], o[1], o[2]}), normalized(Vec3{x[0], x[1], x[2]})};
}

TangentFrame tangentFrame(const Vec3& n, const FrameAxes& axes) {
  // An axis nearly parallel to n would make the cross product vanish. For n = (0, 0, 1) the fixed
  // axes give r = (1, 0, 0) and the tangent (0, -1, 0).
  const Vec3&  r = std::fabs(dot(n, axes.second)) > std::fabs(dot(n, axes.first)) ? axes.first : axes.second;
  TangentFrame f;
  f.tangent   = cross(r, n);
  f.bitangent = cross(f.tangent, n);
  f.normal    = n;
  return f;
}

TangentFrame viewAlignedFrame(const Vec3& n, const FrameAxes& viewAxes) {
  const Vec3   unit = normalized(n);
  TangentFrame f    = tangentFrame(unit, FrameAxes::fixed());
  const auto   g    = tangentFrame(unit, viewAxes);
  // With a unit normal the tangent and bitangent have equal length, so their scale cancels in
  // atan2.
  f.angle           = std::atan2(dot(g.tangent, f.bitangent), dot(g.tangent, f.tangent));
  return f;
}
