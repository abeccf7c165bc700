/*
 * Turns pointer hits into a stroke and draws it as it grows. The settings are copied at the press,
 * then each accepted hit updates the parallel lists of points, angles and (on a mesh) normals, and
 * the targets are brought up to date from the first point that changed. The lists must stay in
 * step, so they grow together and are cleared together.
 */
#include "editors/paint/strokerecorder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float Pi    = std::numbers::pi_v<float>;
constexpr float TwoPi = 2 * std::numbers::pi_v<float>;

float wrapAngle(float a) {
  // An infinite angle would keep the loops below running forever, as subtracting a turn leaves it
  // infinite; NaN would pass through them unchanged.
  if(!std::isfinite(a))
    return 0;
  while(a > Pi)
    a -= TwoPi;
  while(a < -Pi)
    a += TwoPi;
  return a;
}

Vec3 minus(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

}

void StrokeRecorder::press(const BrushSettings& brush, uint64_t textureSet, bool uvSpace) {
  current.textureSet  = textureSet;
  current.uvSpace     = uvSpace ? 1 : 0;
  current.eraser      = brush.tool == BrushSettings::Eraser ? 1 : 0;
  current.unit        = Paint::Stroke::SizeUnit;
  current.size        = brush.size;
  current.angle       = brush.angle * Pi / 180.f;
  current.spacing     = brush.spacing;
  current.sizeJitter  = brush.sizeJitter;
  current.angleJitter = brush.angleJitter;
  current.flowJitter  = brush.flowJitter;
  current.opacity     = brush.opacity;
  current.flow        = brush.flow;
  current.hardness    = brush.hardness;
  std::copy(std::begin(brush.colors), std::end(brush.colors), std::begin(current.colors));
  std::copy(std::begin(brush.enables), std::end(brush.enables), std::begin(current.enables));
  current.maskValue  = brush.maskValue;
  current.brushImage = brush.brushImage;
  current.symmetry   = brush.symmetry;
}

bool StrokeRecorder::addPoint(const MeshPicker::Hit& hit, bool uvSpace, bool replace, bool force, bool directional,
                              const FrameAxes& viewAxes, Targets& targets) {
  auto&        points = current.points;
  const size_t n      = points.size();
  if(n > 0 && points.back() == hit.position && !force)
    return false;

  // The first point the targets have to draw. An appended point sets it to its own index, so a
  // third point (n = 2) draws only the segment ending at point 2; a replaced point leaves it 0,
  // because the old last segment has to vanish.
  size_t drawn = 0;
  if(n < 2 || !replace || force) {
    points.push_back(hit.position);
    current.angles.push_back(0);
    // Strokes in UV space carry no normals, so that list stays empty for them.
    if(!uvSpace)
      current.normals.push_back(hit.normal);
    drawn = n;
  } else {
    points.back() = hit.position;
    if(!uvSpace && !current.normals.empty())
      current.normals.back() = hit.normal;
  }

  float a = Pi;
  if(directional && points.size() >= 2) {
    const Vec3 d = minus(points.back(), points[points.size() - 2]);
    if(uvSpace) {
      // A stroke to the right, d = (1, 0), gives Pi/2, and one along +y gives 0.
      a = Pi / 2 - std::atan2(d.y, d.x);
    } else {
      const TangentFrame f = tangentFrame(hit.normal, FrameAxes::fixed());
      // The half turn moves the result out of the range of atan2, which wrapAngle below undoes.
      a                    = std::atan2(VecMath::dot(f.bitangent, d), VecMath::dot(f.tangent, d)) + Pi;
    }
    a = wrapAngle(a);
  } else if(!uvSpace) {
    a = wrapAngle(viewAlignedFrame(hit.normal, viewAxes).angle);
  }

  auto& angles = current.angles;
  if(directional && angles.size() == 2)
    angles[0] = a; // the first point takes the direction of the first segment
  else if(replace && angles.size() > 1 && !force)
    angles[angles.size() - 2] = a; // a straight segment keeps one angle
  angles.back() = a;

  targets.prepare(current);
  for(size_t tile = 0; tile < targets.tileCount(); ++tile) {
    // The second point can still turn the first dab, so with n = 1 everything is cleared and drawn
    // again.
    if(drawn < 2)
      targets.clear(tile);
    targets.draw(tile, current, drawn);
  }
  return true;
}

void StrokeRecorder::clearPoints() {
  current.points.clear();
  current.normals.clear();
  current.angles.clear();
}

std::vector<Paint::Stroke::FillRegion> fillRegions(const std::vector<Mesh::TriangleRef>& island, const Mesh& mesh,
                                                   uint64_t textureSet) {
  std::vector<Paint::Stroke::FillRegion> regions;
  for(const auto& t : island) {
    if(t.chunk >= mesh.chunks.size() || mesh.chunks[t.chunk].material != textureSet)
      continue;
    const uint64_t first = t.triangle * 3;
    // Triangles 4, 5 and 6 of one chunk start at indices 12, 15 and 18 and become one region with
    // first 12 and count 9. A gap or a change of chunk starts a new region.
    if(!regions.empty() && regions.back().chunk == t.chunk && regions.back().first + regions.back().count == first)
      regions.back().count += 3;
    else
      regions.push_back(Paint::Stroke::FillRegion{t.chunk, first, 3});
  }
  return regions;
}
