#include "editors/paint/meshpicker.h"

#include "paint/mesh.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// A triangle whose squared sine of the angle at its first corner is below this is too thin to
// tell inside from outside. Relative to the edge lengths, so that small triangles of a dense
// mesh, a few pixels or texels wide, are found as well as large ones.
constexpr double DegenerateLimit = 1e-9;
// The smallest width and height of the projected bounds, so that a mesh seen as one point bins.
constexpr float MinExtent = 0.0001f;
// The pick keeps only what is nearer than this projected depth.
constexpr float FarDepth = 2.f;

struct Weights {
    float u = 0; // of the second corner
    float v = 0; // of the third corner
};

template <size_t N>
double dot(const std::array<double, N>& a, const std::array<double, N>& b) {
  double s = 0;
  for(size_t i = 0; i < N; ++i)
    s += a[i] * b[i];
  return s;
}

// The barycentric weights of q in the triangle, or nothing when the triangle is degenerate
// (det = d11 d22 sin² of the first corner's angle, compared with `limit` d11 d22). With
// `requireInside`, also nothing when q lies outside it.
template <size_t N>
std::optional<Weights> barycentric(const std::array<double, N>& p0, const std::array<double, N>& p1,
                                   const std::array<double, N>& p2, const std::array<double, N>& q, bool requireInside,
                                   double limit = DegenerateLimit) {
  std::array<double, N> e1, e2, e;
  for(size_t i = 0; i < N; ++i) {
    e1[i] = p1[i] - p0[i];
    e2[i] = p2[i] - p0[i];
    e[i]  = q[i] - p0[i];
  }
  const double d11 = dot(e1, e1), d22 = dot(e2, e2), d12 = dot(e1, e2);
  const double det = d11 * d22 - d12 * d12;
  if(!(std::fabs(det) > limit * d11 * d22))
    return std::nullopt;
  const double u = (d22 * dot(e1, e) - d12 * dot(e2, e)) / det;
  const double v = (d11 * dot(e2, e) - d12 * dot(e1, e)) / det;
  if(requireInside && !(u >= 0 && v >= 0 && u + v <= 1))
    return std::nullopt;
  return Weights{float(u), float(v)};
}

std::array<double, 2> at2(float x, float y) { return {double(x), double(y)}; }
std::array<double, 3> at3(const float* p) { return {double(p[0]), double(p[1]), double(p[2])}; }

Vec3 blend(const float* a, const float* b, const float* c, float u, float v) {
  const float w = 1.f - u - v;
  return Vec3{w * a[0] + u * b[0] + v * c[0], w * a[1] + u * b[1] + v * c[1], w * a[2] + u * b[2] + v * c[2]};
}

bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The grid cell of a coordinate, or -1 outside the grid. Truncates toward zero, so values just
// below the lower bound land in cell 0.
int cellOf(float value, float lower, float extent) {
  const float c = (value - lower) / std::max(MinExtent, extent) * float(MeshPicker::GridSize);
  if(!(c > -1.f && c < float(MeshPicker::GridSize)))
    return -1;
  return int(c);
}

}

MeshPicker::MeshPicker() : inverse(matrix.inverted()), chunkFirstTriangle{0} {}

void MeshPicker::setMesh(const Mesh& mesh) {
  vertices.clear();
  indices.clear();
  chunkFirstTriangle.assign(1, 0);
  projected.clear();
  for(size_t c = 0; c < mesh.chunks.size(); ++c) {
    const Mesh::Chunk& chunk = mesh.chunks[c];
    const auto         base  = uint32_t(vertices.size());
    vertices.insert(vertices.end(), chunk.vertices.begin(), chunk.vertices.end());
    // Indices past the chunk's vertices would read another chunk's corners: such a chunk
    // keeps its triangle numbers but its broken triangles are never found.
    const size_t whole = chunk.drawIndices.size() / 3 * 3;
    for(size_t i = 0; i < whole; ++i) {
      const uint32_t local = chunk.drawIndices[i];
      indices.push_back(local < chunk.vertices.size() ? base + local : UINT32_MAX);
    }
    chunkFirstTriangle.push_back(indices.size() / 3);
    Projected p;
    p.material = chunk.material;
    p.chunk    = c;
    projected.resize(vertices.size(), p);
  }
  for(auto& b : bins) {
    b.clear();
    b.reserve(indices.size() / 3 / bins.size());
  }
  bounds = {1.f, 1.f, -1.f, -1.f};
}

void MeshPicker::setMatrix(const Tempest::Matrix4x4& m) {
  matrix  = m;
  inverse = m.inverted();
  dirty   = true;
}

void MeshPicker::rebuild() {
  if(!dirty)
    return;
  bounds = {1.f, 1.f, -1.f, -1.f};
  for(size_t i = 0; i < vertices.size(); ++i) {
    Projected&   p   = projected[i];
    const float* pos = vertices[i].position;
    p.visible        = false;
    if(!finite3(pos))
      continue;
    const auto c = matrix.project(pos[0], pos[1], pos[2], 1.f);
    // Behind the camera (or on its plane) the division would mirror the vertex.
    if(!(c[3] > 0))
      continue;
    p.x = c[0] / c[3];
    p.y = c[1] / c[3];
    p.z = c[2] / c[3];
    p.w = c[3];
    if(!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      continue;
    p.visible = true;
    bounds[0] = std::min(bounds[0], p.x);
    bounds[1] = std::min(bounds[1], p.y);
    bounds[2] = std::max(bounds[2], p.x);
    bounds[3] = std::max(bounds[3], p.y);
  }
  for(auto& b : bins)
    b.clear();
  const float width  = std::max(MinExtent, bounds[2] - bounds[0]);
  const float height = std::max(MinExtent, bounds[3] - bounds[1]);
  const float n      = float(GridSize);
  for(size_t t = 0; t < indices.size() / 3; ++t) {
    float lo[2] = {n, n}, hi[2] = {0, 0};
    bool  shown = true;
    for(int k = 0; k < 3 && shown; ++k) {
      const uint32_t i = indices[t * 3 + size_t(k)];
      shown            = i < projected.size() && projected[i].visible;
      if(!shown)
        break;
      const float sx = (projected[i].x - bounds[0]) / width * n;
      const float sy = (projected[i].y - bounds[1]) / height * n;
      lo[0]          = std::min(lo[0], sx);
      lo[1]          = std::min(lo[1], sy);
      hi[0]          = std::max(hi[0], sx);
      hi[1]          = std::max(hi[1], sy);
    }
    if(!shown)
      continue;
    // A corner exactly on a cell border belongs to the cell above it as well, where a lookup
    // of that border lands.
    const int x0 = std::max(0, int(std::floor(lo[0]))), x1 = std::min(GridSize, int(std::floor(hi[0])) + 1);
    const int y0 = std::max(0, int(std::floor(lo[1]))), y1 = std::min(GridSize, int(std::floor(hi[1])) + 1);
    for(int cx = x0; cx < x1; ++cx)
      for(int cy = y0; cy < y1; ++cy)
        bins[size_t(cx * GridSize + cy)].push_back(uint32_t(t));
  }
  dirty = false;
}

MeshPicker::Hit MeshPicker::pick(std::array<float, 2> q) {
  rebuild();
  const int cx = cellOf(q[0], bounds[0], bounds[2] - bounds[0]);
  const int cy = cellOf(q[1], bounds[1], bounds[3] - bounds[1]);
  if(cx < 0 || cy < 0)
    return Hit{};

  float    nearest = FarDepth;
  uint32_t winner  = UINT32_MAX;
  Weights  weights;
  for(const uint32_t t : bins[size_t(cx * GridSize + cy)]) {
    const Projected& a = projected[indices[t * 3]];
    const Projected& b = projected[indices[t * 3 + 1]];
    const Projected& c = projected[indices[t * 3 + 2]];
    if(soloSet != AllSets && a.material != soloSet)
      continue;
    if(q[0] < std::min({a.x, b.x, c.x}) || q[0] > std::max({a.x, b.x, c.x}) || q[1] < std::min({a.y, b.y, c.y}) ||
       q[1] > std::max({a.y, b.y, c.y}))
      continue;
    const auto w = barycentric(at2(a.x, a.y), at2(b.x, b.y), at2(c.x, c.y), at2(q[0], q[1]), true);
    if(!w)
      continue;
    const float depth = (1.f - w->u - w->v) * a.z + w->u * b.z + w->v * c.z;
    if(depth < nearest) {
      nearest = depth;
      winner  = t;
      weights = *w;
    }
  }
  if(winner == UINT32_MAX) {
    Hit miss;
    miss.point = q;
    return miss;
  }

  // The screen weights are not the surface weights under perspective: map the point back to
  // model space and weigh the corners there.
  const Projected& a        = projected[indices[winner * 3]];
  const Projected& b        = projected[indices[winner * 3 + 1]];
  const Projected& c        = projected[indices[winner * 3 + 2]];
  const float      s[3][3]  = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
  const Vec3       onScreen = blend(s[0], s[1], s[2], weights.u, weights.v);
  const auto       back     = inverse.project(onScreen.x, onScreen.y, onScreen.z, 1.f);
  const float      model[3] = {back[0] / back[3], back[1] / back[3], back[2] / back[3]};
  if(finite3(model)) {
    const float* p0 = vertices[indices[winner * 3]].position;
    const float* p1 = vertices[indices[winner * 3 + 1]].position;
    const float* p2 = vertices[indices[winner * 3 + 2]].position;
    if(const auto w = barycentric(at3(p0), at3(p1), at3(p2), at3(model), false, 0.0))
      weights = *w;
  }
  return finish(q, winner, weights.u, weights.v);
}

MeshPicker::Hit MeshPicker::pickAll(std::array<float, 2> q) const {
  Hit      answer;
  uint32_t found = UINT32_MAX;
  Weights  weights;
  for(size_t t = 0; t < indices.size() / 3; ++t) {
    const uint32_t i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
    if(i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size())
      continue;
    if(soloSet != AllSets && projected[i0].material != soloSet)
      continue;
    const float* t0 = vertices[i0].uv;
    const float* t1 = vertices[i1].uv;
    const float* t2 = vertices[i2].uv;
    if(const auto w = barycentric(at2(t0[0], t0[1]), at2(t1[0], t1[1]), at2(t2[0], t2[1]), at2(q[0], q[1]), true)) {
      found   = uint32_t(t);
      weights = *w;
    }
  }
  if(found == UINT32_MAX) {
    answer.point = q;
    return answer;
  }
  return finish(q, found, weights.u, weights.v);
}

MeshPicker::Hit MeshPicker::finish(std::array<float, 2> q, uint32_t t, float u, float v) const {
  const MeshVertex& a = vertices[indices[t * 3]];
  const MeshVertex& b = vertices[indices[t * 3 + 1]];
  const MeshVertex& c = vertices[indices[t * 3 + 2]];
  Hit               h;
  h.point                       = q;
  h.position                    = blend(a.position, b.position, c.position, u, v);
  h.normal                      = blend(a.normal, b.normal, c.normal, u, v);
  h.hit                         = true;
  std::tie(h.chunk, h.triangle) = chunkTriangle(t);
  return h;
}

std::pair<uint64_t, uint64_t> MeshPicker::chunkTriangle(uint32_t t) const {
  const auto next  = std::upper_bound(chunkFirstTriangle.begin(), chunkFirstTriangle.end(), uint64_t(t));
  const auto chunk = uint64_t(next - chunkFirstTriangle.begin()) - 1;
  return {chunk, t - chunkFirstTriangle[chunk]};
}
