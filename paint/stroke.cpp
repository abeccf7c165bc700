/*
 * Turns a stroke's recorded points into evenly spaced dabs, and moves the stroke to and from the
 * document stream. Placement walks the polyline by arc length, draws one jittered dab per step in
 * path order, then fills in its position, normal and recorded angle. The stream carries no field
 * names, so the order of reads and writes is the format: loading accepts several older layouts,
 * while saving writes just two, one for format 0 and one for the rest.
 */
#include "paint/stroke.h"

#include "paint/mesh.h"
#include "paint/streamfields.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace Paint {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

float length(const Vec3& a, const Vec3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec3 lerp(const Vec3& a, const Vec3& b, float f) {
  return Vec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// The jittered part of a dab: eight outputs of the generator per dab, three of them used.
class Jitter {
  public:
    // Seeding from the stroke makes the sequence repeatable: the same seed and settings give the
    // same dabs each time. The stroke is held by reference and must outlive this object.
    Jitter(const Stroke& s, float unitLength) : stroke(s), u(unitLength), rng(s.seed) {}

    Stroke::Dab next() {
      Stroke::Dab d;
      // Jitter only shrinks: with sizeJitter 0.5 and a draw of 0.4 the factor is 1 - 0.4 * 0.5 =
      // 0.8. The clamp keeps the size from turning negative.
      d.size  = u * stroke.size * (1.f - r() * std::clamp(stroke.sizeJitter, 0.f, 1.f));
      // The draw is mapped to -1..1, so 0.25 turns the dab by half of Pi * angleJitter. Unlike the
      // other two jitters, this one is not clamped.
      d.angle = stroke.angle + ((1.f - r()) * 2.f - 1.f) * Pi * stroke.angleJitter;
      d.flow  = stroke.flow * (1.f - r() * std::clamp(stroke.flowJitter, 0.f, 1.f));
      // Dab n thus starts at output 8n whatever the settings. Another draw has to come out of
      // these five, or the later dabs of existing strokes change.
      rng.discard(5);
      return d;
    }

  private:
    // The largest outputs round up to 1 in the conversion to float, so the range is 0 to 1 with
    // both ends included.
    float r() { return float(double(rng()) / 4294967296.0); }

    const Stroke& stroke;
    float         u;
    std::mt19937  rng;
};

}

std::vector<Stroke::Dab> Stroke::dabs(const Bounds& meshBounds, std::vector<uint32_t>* segments) const {
  std::vector<Dab> out;
  // Cleared before the early returns, so that the list stays parallel to the returned dabs even
  // when there are none.
  if(segments != nullptr)
    segments->clear();
  // A unit or spacing of 0 or below (or NaN) has no step to place dabs at.
  if(points.empty() || !(unit > 0.f) || !(spacing > 0.f))
    return out;
  // In UV space the unit is used as it stands; on the mesh it is a fraction of the largest extent
  // of the bounds.
  const float u    = uvSpace != 0 ? unit : unit * meshBounds.maxExtent();
  const float step = u * spacing;
  // Checked again because an empty extent or an underflowing product can still give a zero step.
  if(!(step > 0.f))
    return out;

  const bool onMesh    = uvSpace == 0;
  const bool hasAngles = !angles.empty();
  auto       normalAt  = [&](size_t i) { return onMesh && i < normals.size() ? normals[i] : Vec3{}; };
  auto       angleAt   = [&](size_t i) { return i < angles.size() ? angles[i] : 0.f; };

  Jitter jitter(*this, u);
  if(points.size() == 1) {
    Dab d      = jitter.next();
    d.position = points[0];
    d.normal   = normalAt(0);
    if(hasAngles)
      d.angle += angles[0];
    out.push_back(d);
    // No segment exists yet, so 0 stands for the lone point; dabs of longer strokes carry 1 or
    // more.
    if(segments != nullptr)
      segments->push_back(0);
    return out;
  }

  double walked = 0; // arc length before the segment
  size_t placed = 0;
  for(size_t k = 1; k < points.size(); ++k) {
    const double h     = length(points[k - 1], points[k]);
    const double total = walked + h;
    // Dabs due by the end of this segment: with step 1 and 2.5 walked, two, at distances 0 and 1.
    // A path of several points shorter than one step gets none.
    const size_t reach = size_t(std::floor(total / step));
    float        delta = angleAt(k) - angleAt(k - 1);
    // Takes the short way round: from 3.0 to -3.0 the difference -6.0 becomes about 0.28.
    if(delta > Pi)
      delta -= 2.f * Pi;
    else if(delta < -Pi)
      delta += 2.f * Pi;
    for(size_t t = placed; t < reach; ++t) {
      // Multiplying the index by the step, not summing steps, keeps rounding errors from building
      // up. A segment of zero length never gets here, since it does not raise reach.
      const float f = float((double(t) * step - walked) / h);
      Dab         d = jitter.next();
      d.position    = lerp(points[k - 1], points[k], f);
      d.normal      = lerp(normalAt(k - 1), normalAt(k), f);
      if(hasAngles)
        d.angle += angleAt(k - 1) + f * delta;
      out.push_back(d);
      if(segments != nullptr)
        segments->push_back(uint32_t(k));
    }
    placed = std::max(placed, reach);
    walked = total;
  }
  return out;
}

}

namespace Paint {

namespace {

void readColors(Serialize::Reader& in, Stroke& s) {
  for(Vec4& c : s.colors)
    c = Stream::readVec4(in);
  for(uint8_t& e : s.enables)
    e = Stream::readFlag(in);
}

void writeColors(Serialize::Writer& out, const Stroke& s) {
  for(const Vec4& c : s.colors)
    Stream::writeVec(out, c);
  for(const uint8_t e : s.enables)
    Stream::writeFlag(out, e);
}

}

void Stroke::load(Serialize::Reader& in) {
  using namespace Stream;
  *this = Stroke();
  // These streams have no format byte. Fields a version lacks keep the defaults of the fresh
  // stroke.
  if(in.version < 12) {
    format     = 0;
    textureSet = readU64(in);
    size       = in.readF32();
    uvSpace    = readFlag(in);
    if(in.version >= 9)
      eraser = readFlag(in);
    if(in.version >= 10) {
      opacity = in.readF32();
      flow    = in.readF32();
    }
    readVec3List(in, points);
    if(in.version >= 4)
      readVec3List(in, normals);
    return;
  }

  const uint8_t f = in.readU8();
  if(f == 0) {
    format     = 0;
    textureSet = readU64(in);
    size       = in.readF32();
    uvSpace    = readFlag(in);
    eraser     = readFlag(in);
    opacity    = in.readF32();
    flow       = in.readF32();
    readColors(in, *this);
    readVec3List(in, points);
    readVec3List(in, normals);
    return;
  }

  // Layouts 1 and up are saved in full, so the format is raised to match; the tests below use f,
  // which still tells what the stream holds.
  format      = std::max(f, CurrentFormat);
  seed        = in.readU32();
  textureSet  = readU64(in);
  uvSpace     = readFlag(in);
  eraser      = readFlag(in);
  unit        = in.readF32();
  size        = in.readF32();
  angle       = in.readF32();
  spacing     = in.readF32();
  sizeJitter  = in.readF32();
  angleJitter = in.readF32();
  flowJitter  = in.readF32();
  opacity     = in.readF32();
  flow        = in.readF32();
  readColors(in, *this);
  readVec3List(in, points);
  readVec3List(in, normals);
  // Each layout appends to the one before: with f of 3, reading ends after the angles, and
  // symmetry, maskValue and hardness keep their defaults.
  if(f < 2)
    return;
  regions.resize(readCount(in, sizeof(FillRegion)));
  for(FillRegion& r : regions)
    in.readPod24(r);
  if(f < 3)
    return;
  brushImage = in.readU32();
  angles.resize(readCount(in, sizeof(float)));
  for(float& a : angles)
    a = in.readF32();
  if(f < 4)
    return;
  symmetry.axes = in.readU32();
  symmetry.x    = in.readF32();
  symmetry.y    = in.readF32();
  symmetry.z    = in.readF32();
  if(f < 5)
    return;
  maskValue = in.readF32();
  hardness  = in.readF32();
}

void Stroke::save(Serialize::Writer& out) const {
  using namespace Stream;
  out.writeU8(format);
  // Strokes loaded from versions before 12 also end up here, now with the format byte in front.
  if(format == 0) {
    writeU64(out, textureSet);
    out.writeF32(size);
    writeFlag(out, uvSpace);
    writeFlag(out, eraser);
    out.writeF32(opacity);
    out.writeF32(flow);
    writeColors(out, *this);
    writeVec3List(out, points);
    writeVec3List(out, normals);
    return;
  }
  out.writeU32(seed);
  writeU64(out, textureSet);
  writeFlag(out, uvSpace);
  writeFlag(out, eraser);
  // The order must match the reads in load().
  for(const float v : {unit, size, angle, spacing, sizeJitter, angleJitter, flowJitter, opacity, flow})
    out.writeF32(v);
  writeColors(out, *this);
  writeVec3List(out, points);
  writeVec3List(out, normals);
  out.writeU32(uint32_t(regions.size()));
  for(const FillRegion& r : regions)
    out.writePod24(r);
  out.writeU32(brushImage);
  out.writeU32(uint32_t(angles.size()));
  for(const float a : angles)
    out.writeF32(a);
  out.writeU32(symmetry.axes);
  out.writeF32(symmetry.x);
  out.writeF32(symmetry.y);
  out.writeF32(symmetry.z);
  out.writeF32(maskValue);
  out.writeF32(hardness);
}

}
