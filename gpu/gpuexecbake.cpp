// The mesh-map bakes: the mesh drawn in the UV layout of one tile, rasterised or traced.

#include "gpu/gpuexec.h"

#include <algorithm>
#include <cmath>

using namespace Tempest;

// Draws the triangles of one material set and one tile in their UV layout and fills a map from
// them. Position, normal and id maps are a single raster pass through rasterBake. Thickness and
// ambient go through tracedBake, which rasterises the ray starts once and then traces the map
// block by block on two alternating command buffers. Curvature is computed from a temporary normal
// bake and a position bake that serves as its mask. These passes find their triangles through
// forEachBakeRange, which hands the callback a chunk, its index range and the mesh-wide number of
// the range's first triangle.
template <class Draw>
void GpuExec::forEachBakeRange(const MeshDrawList& mesh, uint64_t set, size_t tile, Draw&& draw) {
  // Triangles in the chunks already passed. If the first chunk has 300 indices and the range in
  // the second starts at index 30, the callback gets 100 + 10 = 110.
  uint64_t triangleBase = 0;
  for(const MeshDrawList::Chunk& chunk : mesh.chunks) {
    const uint64_t             triangles = chunk.ibo != nullptr ? chunk.ibo->size() / 3 : 0;
    const MeshDrawList::Range* r         = chunk.material == set && chunk.vbo != nullptr && chunk.ibo != nullptr
                                               ? MeshDrawList::rangeOfTile(chunk.tileRanges, tile)
                                               : nullptr;
    if(r != nullptr && r->count > 0)
      draw(chunk, *r, uint32_t(triangleBase + r->first / 3));
    // Skipped chunks count too; otherwise the triangle numbers of later chunks would shift.
    triangleBase += triangles;
  }
}

// Texels that no triangle covers keep the transparent black of the clear, so a set without
// triangles in this tile gives an empty map.
void GpuExec::rasterBake(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile,
                         const RenderPipeline& pipeline, const void* push, size_t size) {
  submit([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target.attachment(), ClearColor{0, 0, 0, 0}}});
    enc.setUniforms(pipeline, push, size);
    forEachBakeRange(mesh, set, tile, [&](const MeshDrawList::Chunk& chunk, const MeshDrawList::Range& r, uint32_t) {
      enc.draw(*chunk.vbo, *chunk.ibo, size_t(r.first), size_t(r.count));
    });
  });
}

void GpuExec::bakePosition(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile) {
  const MeshDrawList::Tile t = mesh.tileOf(set, tile);
  // The bounds go along with the tile because the position program works relative to the mesh's
  // box.
  UboBakePosition          block{};
  std::copy(mesh.boundsMin.begin(), mesh.boundsMin.end(), block.bboxMin);
  std::copy(mesh.boundsMax.begin(), mesh.boundsMax.end(), block.bboxMax);
  block.tile[0] = float(t.u);
  block.tile[1] = float(t.v);
  rasterBake(target, mesh, set, tile, pipelines.bake_position, &block, sizeof(block));
}

void GpuExec::bakeNormal(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile) {
  const MeshDrawList::Tile t = mesh.tileOf(set, tile);
  const UboBakeRaster      block{{float(t.u), float(t.v)}};
  rasterBake(target, mesh, set, tile, pipelines.bake_normal, &block, sizeof(block));
}

void GpuExec::bakeIdMap(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile) {
  const MeshDrawList::Tile t = mesh.tileOf(set, tile);
  const UboBakeRaster      block{{float(t.u), float(t.v)}};
  rasterBake(target, mesh, set, tile, pipelines.bake_id_cl, &block, sizeof(block));
}

// The empty callback means that no progress is reported.
void GpuExec::bakeThickness(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile) {
  tracedBake(target, mesh, set, tile, pipelines.bake_thickness, {});
}

void GpuExec::bakeAmbient(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile,
                          const BakeProgress& progress) {
  tracedBake(target, mesh, set, tile, pipelines.bake_bent_ao, progress);
}

void GpuExec::bakeCurvature(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile) {
  Attachment&              out = target.attachment();
  const RenderTarget::Size size{out.w(), out.h()};
  RenderTarget             normals(device, TextureFormat::RGBA16, size);
  RenderTarget             coverage(device, TextureFormat::RGBA16, size);
  bakeNormal(normals, mesh, set, tile);
  bakePosition(coverage, mesh, set, tile);
  // The kernel compares neighbouring texels: scaling with the map keeps a surface's value
  // the same at every map size.
  const float intensity = float(std::max(size.w, size.h)) / 128.f;
  // For a 1024 x 512 map the intensity is 1024 / 128 = 8, for a 2048 x 2048 map 16. The position
  // bake is the mask here.
  curvature(target, normals.texture(), coverage.texture(), intensity);
}

namespace {

// Waits for both submissions of a traced bake before anything they use is released, also
// when recording or reporting throws between them.
class InFlight {
  public:
    // Only the addresses are kept, so both fences must outlive the guard.
    InFlight(const Fence& a, const Fence& b) : fences{&a, &b} {}
    InFlight(const InFlight&)            = delete;
    InFlight& operator=(const InFlight&) = delete;
    ~InFlight() {
      for(const Fence* f : fences) {
        // Each wait has its own try: a failure on the first fence must not skip the second, and
        // nothing may leave a destructor.
        try {
          f->wait();
        } catch(...) {
          // A lost device ends the wait; its objects are torn down all the same.
        }
      }
    }

  private:
    const Fence* fences[2];
};

}

void GpuExec::tracedBake(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile,
                         const RenderPipeline& pipeline, const BakeProgress& progress) {
  Attachment& out  = target.attachment();
  const float dx   = mesh.boundsMax[0] - mesh.boundsMin[0];
  const float dy   = mesh.boundsMax[1] - mesh.boundsMin[1];
  const float dz   = mesh.boundsMax[2] - mesh.boundsMin[2];
  // The box's diagonal bounds the ray length, as no two points of the mesh lie further apart.
  // Extents of 3, 4 and 12 give 13.
  const float tEnd = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The negated comparison also rejects NaN, and a mesh shrunk to a point would make 1 / tEnd
  // infinite. In these cases the map is cleared and no progress is reported.
  if(pipeline.isEmpty() || pipelines.bake_ray_surface.isEmpty() || mesh.bvhTriangles == nullptr ||
     mesh.bvhNodes == nullptr || mesh.bvhPlaces == nullptr || !(tEnd > 0.f) || !std::isfinite(tEnd)) {
    clear(target, {0, 0, 0, 0});
    return;
  }

  const MeshDrawList::Tile t = mesh.tileOf(set, tile);
  UboBakeRay               block{{float(t.u), float(t.v)}, tEnd, 1.f / tEnd, 0};

  // The tiles run on command buffers of their own, after what the exec has recorded.
  settle();
  // Where each texel's rays start, rasterised once; the tiles then trace whole blocks of texels.
  const RenderTarget::Size size{out.w(), out.h()};
  RenderTarget             surfacePosition(device, TextureFormat::RGBA32F, size);
  RenderTarget             surfaceNormal(device, TextureFormat::RGBA32F, size);
  DescriptorSet            surface = device.descriptors(pipelines.bake_ray_surface);
  surface.set(0, *mesh.bvhPlaces);
  DescriptorSet descriptors = device.descriptors(pipeline);
  descriptors.set(0, *mesh.bvhTriangles);
  descriptors.set(1, *mesh.bvhNodes);
  // Nearest sampling keeps a ray start from being blended with that of a neighbouring texel.
  descriptors.set(2, surfacePosition.texture(), Sampler::nearest());
  descriptors.set(3, surfaceNormal.texture(), Sampler::nearest());

  const int32_t w       = int32_t(out.w());
  const int32_t h       = int32_t(out.h());
  // Rounds up so that a partial block at the edge is traced too: with blocks of 256, a width of
  // 1000 gives 1255 / 256 = 4 columns.
  const int32_t columns = (w + BakeTileSize - 1) / BakeTileSize;
  const int32_t rows    = (h + BakeTileSize - 1) / BakeTileSize;
  const float   total   = float(columns * rows);

  CommandBuffer  commands[2] = {device.commandBuffer(), device.commandBuffer()};
  Fence          fences[2]   = {device.fence(), device.fence()};
  // Declared after the textures, descriptors, command buffers and fences, so it is destroyed first
  // and waits while they still exist.
  const InFlight guard(fences[0], fences[1]);

  int pair = 0;
  for(int32_t r = 0; r < rows; ++r) {
    for(int32_t c = 0; c < columns; ++c) {
      // A command buffer may be recorded again only after its previous submission has finished.
      // With two of them, one can be recorded while the other runs.
      fences[pair].wait();
      {
        auto enc = commands[pair].startEncoding(device);
        // The first tile draws the surface and clears the whole target, so strips no tile
        // reaches are never stale.
        if(r == 0 && c == 0) {
          enc.setFramebuffer({{surfacePosition.attachment(), ClearColor{0, 0, 0, 0}},
                              {surfaceNormal.attachment(), ClearColor{0, 0, 0, 0}}});
          forEachBakeRange(mesh, set, tile,
                           [&](const MeshDrawList::Chunk& chunk, const MeshDrawList::Range& range, uint32_t first) {
                             // The number differs per range, so the uniforms are set again before
                             // each draw.
                             block.triBase = first;
                             enc.setUniforms(pipelines.bake_ray_surface, surface, &block, sizeof(block));
                             enc.draw(*chunk.vbo, *chunk.ibo, size_t(range.first), size_t(range.count));
                           });
          enc.setFramebuffer({{out, ClearColor{0, 0, 0, 0}}});
        } else {
          // Keeps the blocks traced by earlier submissions.
          enc.setFramebuffer({{out, AccessOp::Preserve}});
        }
        const int32_t x = c * BakeTileSize;
        const int32_t y = r * BakeTileSize;
        enc.setUniforms(pipeline, descriptors, &block, sizeof(block));
        // The quad covers the whole target; the scissor limits it to this block and trims the last
        // one. With w = 1000 and blocks of 256, column 3 starts at 768 and is 232 wide.
        enc.setScissor(x, y, std::min(BakeTileSize, w - x), std::min(BakeTileSize, h - y));
        enc.draw(ctx.quad);
      }
      device.submit(commands[pair], fences[pair]);
      ++submitted;
      // Reports the index of the block just submitted, not finished, so the value starts at 0 and
      // stays below 1: the last of 12 blocks reports 11 / 12.
      if(progress)
        progress(float(c + columns * r) / total);
      pair ^= 1;
    }
  }
}
