#include "paint/stroke.h"

#include "paint/mesh.h"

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
    Jitter(const Stroke& s, float unitLength) : stroke(s), u(unitLength), rng(s.seed) {}

    Stroke::Dab next() {
      Stroke::Dab d;
      d.size  = u * stroke.size * (1.f - r() * std::clamp(stroke.sizeJitter, 0.f, 1.f));
      d.angle = stroke.angle + ((1.f - r()) * 2.f - 1.f) * Pi * stroke.angleJitter;
      d.flow  = stroke.flow * (1.f - r() * std::clamp(stroke.flowJitter, 0.f, 1.f));
      rng.discard(5);
      return d;
    }

  private:
    float r() { return float(double(rng()) / 4294967296.0); }

    const Stroke& stroke;
    float         u;
    std::mt19937  rng;
};

}

std::vector<Stroke::Dab> Stroke::dabs(const Bounds& meshBounds) const {
  std::vector<Dab> out;
  if(points.empty())
    return out;
  const float u    = uvSpace != 0 ? unit : unit * meshBounds.maxExtent();
  const float step = u * spacing;
  if(!(step > 0.f))
    return out;

  const bool onMesh    = uvSpace == 0;
  const bool hasAngles = !angles.empty();
  auto normalAt = [&](size_t i) { return onMesh && i < normals.size() ? normals[i] : Vec3{}; };
  auto angleAt  = [&](size_t i) { return i < angles.size() ? angles[i] : 0.f; };

  Jitter jitter(*this, u);
  if(points.size() == 1) {
    Dab d      = jitter.next();
    d.position = points[0];
    d.normal   = normalAt(0);
    if(hasAngles)
      d.angle += angles[0];
    out.push_back(d);
    return out;
  }

  double walked = 0; // arc length before the segment
  size_t placed = 0;
  for(size_t k = 1; k < points.size(); ++k) {
    const double h     = length(points[k - 1], points[k]);
    const double total = walked + h;
    const size_t reach = size_t(std::floor(total / step));
    float delta        = angleAt(k) - angleAt(k - 1);
    if(delta > Pi)
      delta -= 2.f * Pi;
    else if(delta < -Pi)
      delta += 2.f * Pi;
    for(size_t t = placed; t < reach; ++t) {
      const float f = float((double(t) * step - walked) / h);
      Dab d         = jitter.next();
      d.position    = lerp(points[k - 1], points[k], f);
      d.normal      = lerp(normalAt(k - 1), normalAt(k), f);
      if(hasAngles)
        d.angle += angleAt(k - 1) + f * delta;
      out.push_back(d);
    }
    placed = std::max(placed, reach);
    walked = total;
  }
  return out;
}

}
