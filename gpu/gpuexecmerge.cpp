/*
 * Merges a source over a destination channel by channel through a mask, and applies brush and mask
 * strokes as fullscreen draws. Both public merge entries end in mergeChannels, told apart by the
 * MergeDraw they hand it. It first settles pipeline, bindings and uniform block for every usable
 * channel, then records one pass per such channel from that table. The stroke functions come in
 * pairs: one makes a target of the stroke's size and forwards to the other, which draws into a
 * given target.
 */
#include "gpu/gpuexec.h"

#include "gpu/layerblend.h"

#include <numbers>

using namespace Tempest;

// How one merge call draws: the projected programs with their block, or the painted ones.
struct GpuExec::MergeDraw {
    // A null projection selects the painted programs, and mesh is then left unread. With a
    // projection set, mesh must be set too, since it is dereferenced unchecked.
    const MeshDrawList*    mesh       = nullptr;
    size_t                 tile       = 0;
    uint64_t               set        = 0;
    const MergeProjection* projection = nullptr;
};

// Fills in geometry only; mergeChannels adds blendMode and opacity for each channel afterwards.
GpuExec::UboMergeProjected GpuExec::projectedBlock(const MeshDrawList& mesh, size_t tile, uint64_t set,
                                                   const MergeProjection& p) {
  const bool        triPlanar = p.projection == MergeProjection::TriPlanar;
  UboMergeProjected b         = {};
  // Tri-planar projection on a Y-up mesh gets an extra quarter turn in radians: a rotation of 0.5
  // becomes about 2.07.
  b.angle                     = p.rotation + (triPlanar && mesh.yUp ? std::numbers::pi_v<float> / 2.f : 0.f);
  b.hardness                  = p.hardness;
  const MeshDrawList::Tile t  = mesh.tileOf(set, tile);
  b.tile[0]                   = float(t.u);
  b.tile[1]                   = float(t.v);
  b.scale[0]                  = p.scale[0];
  b.scale[1]                  = p.scale[1];
  if(!triPlanar) {
    b.offset[0] = p.offset[0];
    b.offset[1] = p.offset[1];
    return b;
  }
  b.offset[0] = p.offset3d[0];
  b.offset[1] = p.offset3d[1];
  b.offset[2] = p.offset3d[2];
  float size[3];
  for(int i = 0; i < 3; ++i)
    size[i] = mesh.boundsMax[size_t(i)] - mesh.boundsMin[size_t(i)];
  // One flat axis switches the normalisation off for all three, which avoids dividing by zero.
  // Extents 2, 4, 8 give scales 0.5, 0.25, 0.125, while 2, 4, 0 give 1, 1, 1.
  const bool sized = size[0] > 0.f && size[1] > 0.f && size[2] > 0.f;
  for(int i = 0; i < 3; ++i)
    b.scale3d[i] = sized ? 1.f / size[i] : 1.f;
  return b;
}

void GpuExec::mergePaint(const ChannelOutputs& outputs, const ChannelTextures& sources,
                         const ChannelTextures& destinations, const ChannelBlends& blends, const Texture2d& mask) {
  mergeChannels(outputs, sources, destinations, blends, mask, MergeDraw{});
}

void GpuExec::mergeProjected(const ChannelOutputs& outputs, const MeshDrawList& mesh, size_t tile, uint64_t set,
                             const ChannelTextures& sources, const ChannelTextures& destinations,
                             const ChannelBlends& blends, const Texture2d& mask, const MergeProjection& projection) {
  mergeChannels(outputs, sources, destinations, blends, mask, MergeDraw{&mesh, tile, set, &projection});
}

void GpuExec::mergeChannels(const ChannelOutputs& outputs, const ChannelTextures& sources,
                            const ChannelTextures& destinations, const ChannelBlends& blends, const Texture2d& mask,
                            const MergeDraw& how) {
  const Texture2d& maskTex = mask.isEmpty() ? ctx.fallbackWhite : mask;

  struct Channel {
      Attachment*           out        = nullptr;
      const RenderPipeline* pipeline   = nullptr;
      DescriptorSet*        set        = nullptr;
      bool                  clear      = false;
      bool                  overMesh   = false;
      UboMergePaint         paintBlock = {};
      UboMergeProjected     projBlock  = {};
  };
  // Slots keep their channel index; a skipped channel leaves out null, which the later loops test.
  std::array<Channel, ChannelCount> channels;

  bool any = false;
  for(size_t i = 0; i < ChannelCount; ++i) {
    const Texture2d& src = sources[i];
    // A channel without an output or a usable source is skipped, so its target is neither cleared
    // nor drawn.
    if(outputs[i] == nullptr || src.isEmpty() || src.w() == 0 || src.h() == 0)
      continue;
    Channel& c = channels[i];
    c.out      = outputs[i];

    const bool                       hasDst = !destinations[i].isEmpty();
    const ChannelBlend               blend  = blends[i];
    const PipelineLibrary::MergeSet* family = &pipelines.merge;
    // With no destination texture, Normal and Add take their own pipeline families and bind no
    // layer below. Every other mode, and any mode with a destination, stays with the
    // shader-blended family.
    if(!hasDst && blend.mode == LayerBlend::Normal)
      family = &pipelines.mergeAlpha;
    else if(!hasDst && blend.mode == LayerBlend::Add)
      family = &pipelines.mergeAdd;
    const bool shaderBlended = family == &pipelines.merge;

    // Tri-planar drawing needs an output of at least 2 by 2; a 1 by 1 output takes the uv pipeline
    // and the full quad instead.
    const bool triPlanar = how.projection != nullptr && how.projection->projection == MergeProjection::TriPlanar &&
                           c.out->w() >= 2 && c.out->h() >= 2;
    if(how.projection == nullptr)
      c.pipeline = &family->paint;
    else if(triPlanar)
      c.pipeline = &family->tri;
    else
      c.pipeline = &family->uv;
    c.overMesh = triPlanar;

    c.set = &descriptors(*c.pipeline);
    c.set->set(0, maskTex, samplerFor(maskTex, Sampler::anisotrophy()));
    c.set->set(1, src, samplerFor(src, Sampler::trillinear()));
    if(shaderBlended) {
      // A shader-blended mode without the layer below reads it as transparent black.
      const Texture2d& dst = hasDst ? destinations[i] : ctx.fallbackBlack;
      c.set->set(2, dst, samplerFor(dst, Sampler::trillinear()));
    }
    // With a destination bound, the layer below comes from that texture, so the target starts
    // transparent. Otherwise the target's present content must survive, because the merge is drawn
    // on top of it.
    c.clear = hasDst;

    if(how.projection == nullptr) {
      c.paintBlock = {int32_t(blend.mode), blend.opacity};
    } else {
      c.projBlock           = projectedBlock(*how.mesh, how.tile, how.set, *how.projection);
      c.projBlock.blendMode = int32_t(blend.mode);
      c.projBlock.opacity   = blend.opacity;
    }
    any = true;
  }
  if(!any)
    return;

  // The channels' passes go in bands together when every output has one size.
  uint32_t w = 0, h = 0, layers = 0;
  bool     oneSize = true;
  for(const Channel& c : channels) {
    if(c.out == nullptr)
      continue;
    // The first prepared channel sets the reference size. Outputs of 1024, 1024 and 512 square
    // give three layers and oneSize false.
    if(layers++ == 0) {
      w = c.out->w();
      h = c.out->h();
    }
    oneSize = oneSize && c.out->w() == w && c.out->h() == h;
  }
  // Captures locals by reference, so it must not run after mergeChannels returns.
  const auto record = [&](Encoder<CommandBuffer>& enc) {
    for(Channel& c : channels) {
      if(c.out == nullptr)
        continue;
      if(c.clear)
        enc.setFramebuffer({{*c.out, ClearColor{0, 0, 0, 0}}});
      else
        enc.setFramebuffer({{*c.out, AccessOp::Preserve}});
      if(how.projection == nullptr)
        enc.setUniforms(*c.pipeline, *c.set, &c.paintBlock, sizeof(c.paintBlock));
      else
        enc.setUniforms(*c.pipeline, *c.set, &c.projBlock, sizeof(c.projBlock));
      if(!c.overMesh) {
        enc.draw(ctx.quad);
        continue;
      }
      // Only chunks whose material equals the requested set and that have both buffers are drawn,
      // and of those only the index range belonging to this tile. A chunk without such a range
      // adds nothing.
      for(const MeshDrawList::Chunk& chunk : how.mesh->chunks) {
        if(chunk.material != how.set || chunk.vbo == nullptr || chunk.ibo == nullptr)
          continue;
        const MeshDrawList::Range* r = MeshDrawList::rangeOfTile(chunk.tileRanges, how.tile);
        if(r != nullptr && r->count > 0)
          enc.draw(*chunk.vbo, *chunk.ibo, size_t(r->first), size_t(r->count));
      }
    }
  };
  if(oneSize)
    submitInBands(w, h, layers, record);
  else
    submit(record);
}

RenderTarget GpuExec::applyBrush(const Texture2d& dest, const Texture2d& stroke, bool cancel, float opacity,
                                 const Vec4& color) {
  RenderTarget out(device, TextureFormat::RGBA8, stroke.w(), stroke.h());
  applyBrush(out, dest, stroke, cancel, opacity, color);
  return out;
}

void GpuExec::applyBrush(Target into, const Texture2d& dest, const Texture2d& stroke, bool cancel, float opacity,
                         const Vec4& color) {
  // Cancelling passes opacity alone; color has no effect on this path.
  if(cancel) {
    const float block[1] = {opacity};
    drawFullscreen(into, {dest, stroke}, block, sizeof(block), pipelines.cancel_paint_pipe, Sampler::nearest(), false);
  } else {
    // The three zeros pad opacity to 16 bytes, so that the colour begins at the fifth float.
    const float block[8] = {opacity, 0, 0, 0, color[0], color[1], color[2], color[3]};
    drawFullscreen(into, {dest, stroke}, block, sizeof(block), pipelines.apply_brush_pipe, Sampler::nearest(), false);
  }
}

RenderTarget GpuExec::applyMask(const Texture2d& dest, const Texture2d& stroke, bool reset, float opacity,
                                float value) {
  // The target uses ownFormat(), unlike applyBrush, which fixes RGBA8.
  RenderTarget out(device, ownFormat(), stroke.w(), stroke.h());
  applyMask(out, dest, stroke, reset, opacity, value);
  return out;
}

void GpuExec::applyMask(Target into, const Texture2d& dest, const Texture2d& stroke, bool reset, float opacity,
                        float value) {
  // A reset runs the same program with 0 in place of value, still weighted by the given opacity.
  const float block[2] = {opacity, reset ? 0.f : value};
  drawFullscreen(into, {dest, stroke}, block, sizeof(block), pipelines.apply_mask_pipe, Sampler::trillinear(), false);
}
