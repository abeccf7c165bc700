#include "paint/brushexec.h"

#include "paint/mesh.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

using namespace Tempest;

// What one call draws: the target, the mesh, the stroke and the UV tile it is drawn for.
struct BrushExec::Pass {
    Attachment&          target;
    const Mesh&          mesh;
    const Paint::Stroke& stroke;
    size_t               tile;
    const Texture2d&     alphaImage;
    Mesh::Tile           tileUv;

    bool uvSpace() const { return stroke.uvSpace != 0; }
};

namespace {

Mesh::Tile tileOf(const Mesh& mesh, uint64_t set, size_t tile) {
  if(set < mesh.materials.size() && tile < mesh.materials[set].tiles.size())
    return mesh.materials[set].tiles[tile];
  return {};
}

GpuExec::Rect whole(const Attachment& target) { return {0, 0, int32_t(target.w()), int32_t(target.h())}; }

bool contains(const Bounds& outer, const Bounds& inner) {
  return inner.min.x >= outer.min.x && inner.max.x <= outer.max.x && inner.min.y >= outer.min.y &&
         inner.max.y <= outer.max.y && inner.min.z >= outer.min.z && inner.max.z <= outer.max.z;
}

// The texture coordinates the part of a triangle inside an axis-aligned box spans: the
// triangle clipped against the box's six planes, position and texture coordinates interpolated
// together as the surface interpolates them. False when no part of it is inside.
bool uvSpanInside(const std::array<const MeshVertex*, 3>& triangle, const Bounds& box, float uvMin[2], float uvMax[2]) {
  Bounds corners;
  for(size_t k = 0; k < 3; ++k) {
    const float* p = triangle[k]->position;
    corners.min =
        k == 0 ? Vec3{p[0], p[1], p[2]}
               : Vec3{std::min(corners.min.x, p[0]), std::min(corners.min.y, p[1]), std::min(corners.min.z, p[2])};
    corners.max =
        k == 0 ? Vec3{p[0], p[1], p[2]}
               : Vec3{std::max(corners.max.x, p[0]), std::max(corners.max.y, p[1]), std::max(corners.max.z, p[2])};
  }
  // Whole triangles inside the box, and triangles far from it, need no clipping.
  if(contains(box, corners)) {
    for(int j = 0; j < 2; ++j) {
      uvMin[j] = std::min({triangle[0]->uv[j], triangle[1]->uv[j], triangle[2]->uv[j]});
      uvMax[j] = std::max({triangle[0]->uv[j], triangle[1]->uv[j], triangle[2]->uv[j]});
    }
    return true;
  }
  if(corners.max.x < box.min.x || corners.min.x > box.max.x || corners.max.y < box.min.y || corners.min.y > box.max.y ||
     corners.max.z < box.min.z || corners.min.z > box.max.z)
    return false;

  struct Corner {
      float p[3];
      float uv[2];
  };
  // Each plane adds at most one corner to the three.
  std::array<Corner, 9> in, out;
  size_t                n = 3;
  for(size_t k = 0; k < 3; ++k)
    in[k] = {{triangle[k]->position[0], triangle[k]->position[1], triangle[k]->position[2]},
             {triangle[k]->uv[0], triangle[k]->uv[1]}};
  const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
  for(int axis = 0; axis < 3; ++axis)
    for(int side = 0; side < 2; ++side) {
      // Positive inside the plane; a corner that is not finite counts as outside.
      auto   inside = [&](const Corner& c) { return side == 0 ? c.p[axis] - lo[axis] : hi[axis] - c.p[axis]; };
      size_t m      = 0;
      for(size_t k = 0; k < n; ++k) {
        const Corner& a  = in[k];
        const Corner& b  = in[(k + 1) % n];
        const float   da = inside(a), db = inside(b);
        if(da >= 0)
          out[m++] = a;
        if((da >= 0) != (db >= 0) && std::isfinite(da) && std::isfinite(db)) {
          const float t = da / (da - db);
          Corner      c;
          for(int j = 0; j < 3; ++j)
            c.p[j] = a.p[j] + t * (b.p[j] - a.p[j]);
          for(int j = 0; j < 2; ++j)
            c.uv[j] = a.uv[j] + t * (b.uv[j] - a.uv[j]);
          out[m++] = c;
        }
      }
      if(m == 0)
        return false;
      in = out;
      n  = m;
    }
  for(int j = 0; j < 2; ++j) {
    uvMin[j] = uvMax[j] = in[0].uv[j];
    for(size_t k = 1; k < n; ++k) {
      uvMin[j] = std::min(uvMin[j], in[k].uv[j]);
      uvMax[j] = std::max(uvMax[j], in[k].uv[j]);
    }
  }
  return true;
}

BrushExec::Point toPoint(const Paint::Stroke::Dab& d) {
  BrushExec::Point p;
  std::memcpy(&p, &d, sizeof(p));
  return p;
}

}

BrushExec::BrushExec(const GpuContext& context) : GpuExec(context) {}

BrushExec::~BrushExec() = default;

std::vector<uint32_t> BrushExec::symmetryCases(uint32_t axes, bool uvSpace) {
  axes &= uvSpace ? 3u : 7u;
  std::vector<uint32_t> cases = {0};
  for(const uint32_t o : {4u, 2u, 6u, 1u, 5u, 3u, 7u})
    if((o & ~axes) == 0)
      cases.push_back(o);
  return cases;
}

size_t BrushExec::uniformBufferSize(size_t bytes, size_t alignment) {
  if(alignment <= 1)
    return bytes;
  return (bytes + alignment - 1) / alignment * alignment;
}

void BrushExec::exec(Attachment& target, const Mesh& mesh, const Paint::Stroke& stroke, size_t tile,
                     const Texture2d& alphaImage, size_t firstPoint) {
  Pass pass{target,
            mesh,
            stroke,
            tile,
            alphaImage.isEmpty() ? ctx.fallbackWhite : alphaImage,
            tileOf(mesh, stroke.textureSet, tile)};
  drawnRect = {};
  if(stroke.format == 0) {
    drawSegments(pass, firstPoint);
    return;
  }
  current = &pass;
  try {
    drawDabs(pass, firstPoint);
  } catch(...) {
    current = nullptr;
    pending = 0;
    throw;
  }
  current = nullptr;
}

void BrushExec::drawDabs(Pass& pass, size_t firstPoint) {
  const Paint::Stroke& s = pass.stroke;
  if(s.points.empty())
    return;
  Log::d("brush_v1 ", s.points.size());

  std::vector<uint32_t> segments;
  const auto            dabs = s.dabs(pass.mesh.bounds, &segments);
  // A single point is one dab whatever was drawn before; otherwise the dabs of segments drawn
  // by earlier calls are left out, and so is dab 0, which the first call drew at the first point.
  const bool  skipDrawn = s.points.size() > 1 && firstPoint > 0;
  const float w = float(pass.target.w()), h = float(pass.target.h());
  for(size_t j = 0; j < dabs.size(); ++j) {
    if(skipDrawn && (j == 0 || segments[j] < firstPoint))
      continue;
    Point p = toPoint(dabs[j]);
    if(pass.uvSpace()) {
      p.pos[0] *= w;
      p.pos[1] *= h;
    }
    addDab(pass, p);
  }
  flush();
}

void BrushExec::addDab(Pass&, const Point& point) {
  if(pending == BatchSize)
    flush();
  if(pending == 0)
    header.point0 = point;
  else
    points.v[pending - 1] = point;
  ++pending;
}

void BrushExec::flush() {
  if(pending == 0 || current == nullptr)
    return;
  const Pass&          pass = *current;
  const Paint::Stroke& s    = pass.stroke;
  const bool           uv   = pass.uvSpace();
  const float          w = float(pass.target.w()), h = float(pass.target.h());

  header.tileSize[0] = w;
  header.tileSize[1] = h;
  header.tile[0]     = float(pass.tileUv.u);
  header.tile[1]     = float(pass.tileUv.v);
  header.len         = int32_t(pending - 1);
  header.symmetryBit = 0;
  header.hardness    = s.hardness;
  header.first       = 0;
  const float t[3]   = {s.symmetry.x * 0.5f + 0.5f, s.symmetry.y * 0.5f + 0.5f, s.symmetry.z * 0.5f + 0.5f};
  if(uv) {
    header.symmetry[0] = t[0] * w;
    header.symmetry[1] = t[1] * h;
    header.symmetry[2] = 0;
  } else {
    const Bounds& b    = pass.mesh.bounds;
    header.symmetry[0] = b.min.x + t[0] * (b.max.x - b.min.x);
    header.symmetry[1] = b.min.y + t[1] * (b.max.y - b.min.y);
    header.symmetry[2] = b.min.z + t[2] * (b.max.z - b.min.z);
  }
  header.symmetry[3] = 0;

  DabBuffers& buffers = freeDabBuffers();
  buffers.points.update(points);

  const RenderPipeline& pipeline = uv ? pipelines.brush_uv_v1 : pipelines.brush_3d_v1;
  DescriptorSet&        set      = buffers.sets[uv ? 0 : 1];
  if(set.isEmpty()) {
    set = device.descriptors(pipeline);
    set.set(0, buffers.points);
  }
  // Trilinear, not anisotropic: the tip is read at every pixel of the pass, and where a dab is
  // far smaller than a texel its coordinates change by hundreds per pixel; an anisotropic
  // footprint that long costs the software device about a minute for one dab on a mesh.
  set.set(1, pass.alphaImage, samplerFor(pass.alphaImage, Sampler::trillinear()));

  // In UV space a dab reaches no further than its radius, so each case draws only the pixels
  // the batch can touch (mirrored with it); everything outside would add zero. A long batch goes
  // in groups of neighbouring dabs, each summed only over its own box: a pixel of one box then
  // adds up the few dabs near it instead of every dab of the batch.
  const std::vector<DabGroup> groups = uv ? uvDabGroups(pass) : std::vector<DabGroup>{};
  pending                            = 0;
  const auto cases                   = symmetryCases(s.symmetry.axes, uv);
  // On the mesh a dab reaches the surface within its radius of it: each case draws, per group
  // of neighbouring dabs, only the triangles near the group (mirrored with it), clipped to the
  // texels they cover. Everything else would add zero, and a pass over the whole layout costs
  // every texel times every dab.
  const std::vector<DabGroup> meshGroups = uv ? std::vector<DabGroup>{} : meshDabGroups();
  std::vector<MeshReach>      reach; // per case, per group
  for(const uint32_t c : uv ? std::vector<uint32_t>{} : cases)
    for(const DabGroup& g : meshGroups) {
      reach.push_back(g.box ? meshReach(pass, mirroredBox(*g.box, c)) : meshReach(pass, std::nullopt));
      drawnRect = drawnRect.united(reach.back().texels);
    }
  submit([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{pass.target, AccessOp::Preserve}});
    for(size_t k = 0; k < cases.size(); ++k) {
      const uint32_t c   = cases[k];
      header.symmetryBit = c;
      if(!uv) {
        for(size_t i = 0; i < meshGroups.size(); ++i) {
          const MeshReach& r = reach[k * meshGroups.size() + i];
          if(r.texels.isEmpty() || r.spans.empty())
            continue;
          header.first = int32_t(meshGroups[i].first);
          header.len   = int32_t(meshGroups[i].end - 1);
          enc.setUniforms(pipeline, set, &header, sizeof(header));
          enc.setScissor(r.texels.x, r.texels.y, r.texels.w, r.texels.h);
          for(const MeshReach::Span& span : r.spans) {
            const Mesh::Chunk& ch = pass.mesh.chunks[span.chunk];
            enc.draw(ch.vbo, ch.ibo, size_t(span.first), size_t(span.count));
          }
        }
        continue;
      }
      for(const DabGroup& g : groups) {
        // Without a box (a broken point) the whole target is left to the program.
        float x0 = 0, y0 = 0, x1 = w, y1 = h;
        if(g.box) {
          x0 = g.box->min.x;
          y0 = g.box->min.y;
          x1 = g.box->max.x;
          y1 = g.box->max.y;
          if(c & 1u) {
            std::tie(x0, x1) = std::pair{2 * header.symmetry[0] - x1, 2 * header.symmetry[0] - x0};
          }
          if(c & 2u) {
            std::tie(y0, y1) = std::pair{2 * header.symmetry[1] - y1, 2 * header.symmetry[1] - y0};
          }
        }
        // Nor can a box mirrored about a plane that is not finite say what the dabs reach.
        if(!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
          x0 = y0 = 0;
          x1      = w;
          y1      = h;
        }
        const int sx0 = int(std::clamp(std::floor(x0) - 1, 0.f, w)), sx1 = int(std::clamp(std::ceil(x1) + 1, 0.f, w));
        const int sy0 = int(std::clamp(std::floor(y0) - 1, 0.f, h)), sy1 = int(std::clamp(std::ceil(y1) + 1, 0.f, h));
        if(sx1 <= sx0 || sy1 <= sy0)
          continue;
        header.first = int32_t(g.first);
        header.len   = int32_t(g.end - 1);
        drawnRect    = drawnRect.united({sx0, sy0, sx1 - sx0, sy1 - sy0});
        enc.setUniforms(pipeline, set, &header, sizeof(header));
        enc.setScissor(sx0, sy0, sx1 - sx0, sy1 - sy0);
        enc.draw(ctx.quad);
      }
    }
  });
  buffers.used = lastSubmission();
}

std::vector<BrushExec::DabGroup> BrushExec::dabGroups(const std::function<Bounds(const Point&)>& boxOf,
                                                      size_t                                     maxDabs) const {
  const size_t count  = size_t(header.len) + 1;
  const auto   dab    = [&](size_t k) -> const Point& { return k == 0 ? header.point0 : points.v[k - 1]; };
  const auto   finite = [](const Bounds& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
           std::isfinite(b.max.y) && std::isfinite(b.max.z);
  };
  std::vector<DabGroup> groups;
  float                 widest = 0;
  for(size_t k = 0; k < count; ++k) {
    const Bounds b = boxOf(dab(k));
    if(!finite(b))
      return {DabGroup{0, count, std::nullopt}};
    const float across = b.max.x - b.min.x;
    if(!groups.empty()) {
      DabGroup&    g = groups.back();
      const Bounds u{
          {std::min(g.box->min.x, b.min.x), std::min(g.box->min.y, b.min.y), std::min(g.box->min.z, b.min.z)},
          {std::max(g.box->max.x, b.max.x), std::max(g.box->max.y, b.max.y), std::max(g.box->max.z, b.max.z)}};
      const float span = GroupSpan * std::max(widest, across);
      if(k - g.first < maxDabs && u.max.x - u.min.x <= span && u.max.y - u.min.y <= span && u.max.z - u.min.z <= span) {
        g.box  = u;
        g.end  = k + 1;
        widest = std::max(widest, across);
        continue;
      }
    }
    groups.push_back(DabGroup{k, k + 1, b});
    widest = across;
  }
  return groups;
}

std::vector<BrushExec::DabGroup> BrushExec::uvDabGroups(const Pass& pass) const {
  const float w = float(pass.target.w()), h = float(pass.target.h());
  const float scale = std::max(w, h);
  // Dabs are placed in the whole UV layout; the target holds the tile only.
  const float dx = float(pass.tileUv.u) * w, dy = -float(pass.tileUv.v) * h;
  return dabGroups(
      [&](const Point& p) {
        const float r = std::abs(p.R) * scale;
        return Bounds{{p.pos[0] - r - dx, p.pos[1] - r - dy, 0}, {p.pos[0] + r - dx, p.pos[1] + r - dy, 0}};
      },
      MaxGroupDabs);
}

std::vector<BrushExec::DabGroup> BrushExec::meshDabGroups() const {
  return dabGroups(
      [](const Point& p) {
        // A little over the radius: the program's distance is rounded too.
        const float r = std::abs(p.R) * 1.001f + 1e-6f;
        return Bounds{{p.pos[0] - r, p.pos[1] - r, p.pos[2] - r}, {p.pos[0] + r, p.pos[1] + r, p.pos[2] + r}};
      },
      std::numeric_limits<size_t>::max());
}

Bounds BrushExec::mirroredBox(const Bounds& box, uint32_t symmetryCase) const {
  Bounds      out      = box;
  const float s[3]     = {header.symmetry[0], header.symmetry[1], header.symmetry[2]};
  float*      lo[3]    = {&out.min.x, &out.min.y, &out.min.z};
  float*      hi[3]    = {&out.max.x, &out.max.y, &out.max.z};
  const float boxLo[3] = {box.min.x, box.min.y, box.min.z};
  const float boxHi[3] = {box.max.x, box.max.y, box.max.z};
  for(int a = 0; a < 3; ++a) {
    if((symmetryCase & (1u << a)) == 0)
      continue;
    *lo[a] = 2 * s[a] - boxHi[a];
    *hi[a] = 2 * s[a] - boxLo[a];
  }
  return out;
}

BrushExec::MeshReach BrushExec::meshReach(const Pass& pass, const std::optional<Bounds>& box) const {
  const Mesh&    mesh   = pass.mesh;
  const uint64_t set    = pass.stroke.textureSet;
  const bool     allSet = set >= mesh.materials.size();
  const float    w = float(pass.target.w()), h = float(pass.target.h());
  MeshReach      out;
  // Without a box (a dab that is not finite) every triangle the pass lays out is drawn.
  if(!box)
    out.texels = whole(pass.target);

  float uvMin[2] = {0, 0}, uvMax[2] = {0, 0};
  bool  any  = false;
  auto  near = [&](const Bounds& b) {
    return b.min.x <= box->max.x && b.max.x >= box->min.x && b.min.y <= box->max.y && b.max.y >= box->min.y &&
           b.min.z <= box->max.z && b.max.z >= box->min.z;
  };
  auto merge = [&](const float tMin[2], const float tMax[2]) {
    for(int a = 0; a < 2; ++a) {
      uvMin[a] = any ? std::min(uvMin[a], tMin[a]) : tMin[a];
      uvMax[a] = any ? std::max(uvMax[a], tMax[a]) : tMax[a];
    }
    any = true;
  };
  auto addSpan = [&](size_t chunk, uint64_t first, uint64_t count) {
    if(!out.spans.empty() && out.spans.back().chunk == chunk &&
       out.spans.back().first + out.spans.back().count == first)
      out.spans.back().count += count;
    else
      out.spans.push_back({chunk, first, count});
  };
  for(size_t c = 0; c < mesh.chunks.size(); ++c) {
    const Mesh::Chunk& ch = mesh.chunks[c];
    if(ch.ibo.isEmpty() || ch.vbo.isEmpty() || (!allSet && ch.material != set))
      continue;
    // Only the tile's triangles land in the target; the others would be clipped anyway. A
    // chunk has no range for a tile it has no triangle in.
    uint64_t first = 0, count = ch.drawIndices.size();
    if(!allSet && pass.tile < std::max<size_t>(mesh.materials[set].tiles.size(), 1)) {
      const Mesh::TileRange* r = MeshDrawList::rangeOfTile(ch.tileRanges, pass.tile);
      if(r == nullptr || r->count == 0)
        continue;
      first = r->first;
      count = r->count;
    }
    if(!box) {
      addSpan(c, first, count);
      continue;
    }
    // Built on the first batch that has a box: a pass over every triangle needs no runs.
    const auto& chunkRuns = mesh.triangleRuns()[c];
    auto        at        = std::lower_bound(chunkRuns.begin(), chunkRuns.end(), first,
                                             [](const Mesh::TriangleRun& r, uint64_t f) { return r.first < f; });
    for(; at != chunkRuns.end() && at->first < first + count; ++at) {
      if(!near(at->bounds))
        continue;
      addSpan(c, at->first, at->count);
      // A large brush holds whole runs: their own texture coordinates are the answer.
      if(contains(*box, at->bounds)) {
        merge(at->uvMin, at->uvMax);
        continue;
      }
      // Otherwise each triangle gives the texture coordinates of its part inside the box,
      // which on a large triangle is a small piece of it.
      for(uint64_t i = at->first; i + 2 < at->first + at->count; i += 3) {
        const uint32_t ids[3] = {ch.drawIndices[i], ch.drawIndices[i + 1], ch.drawIndices[i + 2]};
        if(ids[0] >= ch.vertices.size() || ids[1] >= ch.vertices.size() || ids[2] >= ch.vertices.size())
          continue;
        float tMin[2], tMax[2];
        if(uvSpanInside({&ch.vertices[ids[0]], &ch.vertices[ids[1]], &ch.vertices[ids[2]]}, *box, tMin, tMax))
          merge(tMin, tMax);
      }
    }
  }
  if(!box || !any)
    return out;
  // Texture coordinates to the target's texels: u to the right from the tile's left edge, v
  // upwards from its bottom edge; a texel of margin for the rasteriser's rounding.
  const float tu = float(pass.tileUv.u), tv = float(pass.tileUv.v);
  const float x0 = (uvMin[0] - tu) * w, x1 = (uvMax[0] - tu) * w;
  const float y0 = (1 - (uvMax[1] - tv)) * h, y1 = (1 - (uvMin[1] - tv)) * h;
  if(!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) {
    out.texels = whole(pass.target);
    return out;
  }
  const int sx0 = int(std::clamp(std::floor(x0) - 1, 0.f, w)), sx1 = int(std::clamp(std::ceil(x1) + 1, 0.f, w));
  const int sy0 = int(std::clamp(std::floor(y0) - 1, 0.f, h)), sy1 = int(std::clamp(std::ceil(y1) + 1, 0.f, h));
  if(sx1 > sx0 && sy1 > sy0)
    out.texels = {sx0, sy0, sx1 - sx0, sy1 - sy0};
  return out;
}

BrushExec::DabBuffers& BrushExec::freeDabBuffers() {
  for(auto& b : dabBuffers)
    if(b->used.isComplete())
      return *b;
  const auto& props = device.properties();
  if(props.ubo.maxRange < sizeof(UboPointsV1))
    throw std::system_error(make_error_code(GraphicsErrc::TooLargeUbo),
                            "the brush needs a uniform buffer of " + std::to_string(sizeof(UboPointsV1)) +
                                " bytes, the device allows " + std::to_string(props.ubo.maxRange));
  auto b    = std::make_unique<DabBuffers>();
  b->points = device.ubo(points, uniformBufferSize(sizeof(UboPointsV1), props.ubo.offsetAlign));
  dabBuffers.push_back(std::move(b));
  return *dabBuffers.back();
}

void BrushExec::drawMesh(Encoder<CommandBuffer>& enc, const Pass& pass) const {
  for(const MeshReach::Span& span : meshReach(pass, std::nullopt).spans) {
    const Mesh::Chunk& ch = pass.mesh.chunks[span.chunk];
    enc.draw(ch.vbo, ch.ibo, size_t(span.first), size_t(span.count));
  }
}

void BrushExec::drawSegments(const Pass& pass, size_t firstPoint) {
  const Paint::Stroke& s = pass.stroke;
  if(s.points.empty())
    return;
  const bool  uv = pass.uvSpace();
  const float w = float(pass.target.w()), h = float(pass.target.h());

  // Segment k runs from point k - 1 to point k; a single point is a segment to itself.
  struct Segment {
      size_t a, b;
  };
  std::vector<Segment> list;
  if(s.points.size() == 1)
    list.push_back({0, 0});
  else
    for(size_t k = std::max<size_t>(1, firstPoint); k < s.points.size(); ++k)
      list.push_back({k - 1, k});
  if(list.empty())
    return;

  auto                    normalAt = [&](size_t i) { return i < s.normals.size() ? s.normals[i] : Vec3{}; };
  std::vector<UboBrushV0> blocks;
  for(const Segment& seg : list) {
    UboBrushV0 b = {};
    for(int e = 0; e < 2; ++e) {
      const size_t i = e == 0 ? seg.a : seg.b;
      const Vec3   p = s.points[i];
      const Vec3   n = normalAt(i);
      b.pos[e][0]    = uv ? p.x * w : p.x;
      b.pos[e][1]    = uv ? p.y * h : p.y;
      b.pos[e][2]    = uv ? 0.f : p.z;
      b.norm[e][0]   = n.x;
      b.norm[e][1]   = n.y;
      b.norm[e][2]   = n.z;
    }
    // The mesh program takes the UV tile from the normals' unused fourth components.
    b.norm[0][3]  = float(pass.tileUv.u);
    b.norm[1][3]  = float(pass.tileUv.v);
    b.tileSize[0] = w;
    b.tileSize[1] = h;
    b.R           = uv ? std::max(w, h) * s.size : s.size;
    blocks.push_back(b);
  }

  const RenderPipeline& pipeline = uv ? pipelines.brush_uv_v0 : pipelines.brush_3d_v0;
  drawnRect                      = whole(pass.target);
  submit([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{pass.target, AccessOp::Preserve}});
    for(const UboBrushV0& b : blocks) {
      enc.setUniforms(pipeline, &b, sizeof(b));
      if(uv)
        enc.draw(ctx.quad);
      else
        drawMesh(enc, pass);
    }
  });
}

void BrushExec::fill(Attachment& target, const Mesh& mesh, const Paint::Stroke& stroke, size_t tile) {
  drawnRect = {};
  if(stroke.regions.empty())
    return;
  drawnRect                 = whole(target);
  const Mesh::Tile t        = tileOf(mesh, stroke.textureSet, tile);
  const float      block[2] = {float(t.u), float(t.v)};
  submit([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, AccessOp::Preserve}});
    enc.setUniforms(pipelines.fill, block, sizeof(block));
    for(const Paint::Stroke::FillRegion& r : stroke.regions) {
      if(r.chunk >= mesh.chunks.size())
        continue;
      const Mesh::Chunk& ch = mesh.chunks[r.chunk];
      const uint64_t     n  = ch.drawIndices.size();
      if(ch.ibo.isEmpty() || r.first >= n)
        continue;
      const uint64_t count = std::min(r.count, n - r.first) / 3 * 3;
      if(count > 0)
        enc.draw(ch.vbo, ch.ibo, size_t(r.first), size_t(count));
    }
  });
}
