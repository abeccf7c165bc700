// The iterative passes of GpuExec: propagation in batches on two ping-pong targets, the distance
// field and dilation.
#include "gpu/gpuexec.h"

#include "gpu/kernelparams.h"
#include "platform/core/fatalerror.h"
#include "platform/core/log.h"

#include <cstdlib>

using namespace Tempest;

namespace {

struct PixelSize {
    float pixelSize[2];
};

struct DistLimit {
    float maxDist;
};

struct Dilation {
    float size[2];
    float texSize[2];
};

}

int GpuExec::floodPasses(const PipelineLibrary::PassSet& set, RenderTarget& a, RenderTarget& b, const Texture2d& mask,
                         bool init, int count, bool coverageInAlpha) {
  if(count <= 0)
    fatalError("invalid params");

  const int32_t   notChanged = 1;
  const auto      done       = device.ssbo(BufferHeap::Readback, &notChanged, sizeof(notChanged));
  const PixelSize push       = {{1.f / float(mask.w()), 1.f / float(mask.h())}};
  // The library builds the render check only where fragment programs can write storage buffers.
  const bool renderCheck = !set.p2.isEmpty();
  Sampler    smp         = samplerFor(mask, Sampler::nearest());
  // The passes test red; a coverage keeps its mark in alpha, while its red may be 0 where
  // texels are covered (a position bake on the bounding box's lowest x). A one-component mask
  // is already read through its one component.
  if(coverageInAlpha && smp.mapping == ComponentMapping{})
    smp.mapping.r = ComponentSwizzle::A;
  auto nearest = [&](const Texture2d& t) { return samplerFor(t, Sampler::nearest()); };

  DescriptorSet s0 = device.descriptors(set.p0);
  s0.set(0, mask, smp);
  DescriptorSet s1[2] = {device.descriptors(set.p1), device.descriptors(set.p1)};
  DescriptorSet s2[2] = {renderCheck ? device.descriptors(set.p2) : device.descriptors(set.p2Compute),
                         renderCheck ? device.descriptors(set.p2) : device.descriptors(set.p2Compute)};
  // Pass k reads what pass k - 1 wrote: B for even k, A for odd.
  const Texture2d* source[2] = {&b.texture(), &a.texture()};
  for(int i = 0; i < 2; ++i) {
    s1[i].set(0, mask, smp);
    s1[i].set(1, *source[i], nearest(*source[i]));
    s2[i].set(0, mask, smp);
    s2[i].set(1, *source[i], nearest(*source[i]));
    s2[i].set(2, done);
  }

  int last = 0;
  submit([&](Encoder<CommandBuffer>& enc) {
    for(int k = 0; k < count; ++k) {
      last               = k % 2;
      Attachment& target = last == 0 ? a.attachment() : b.attachment();
      enc.setFramebuffer({{target, AccessOp::Discard}});
      if(k == 0 && init) {
        enc.setUniforms(set.p0, s0, &push, sizeof(push));
        enc.draw(ctx.quad);
        continue;
      }
      if(k == count - 1 && renderCheck) {
        enc.setUniforms(set.p2, s2[last], &push, sizeof(push));
        enc.draw(ctx.quad);
        break;
      }
      enc.setUniforms(set.p1, s1[last], &push, sizeof(push));
      enc.draw(ctx.quad);
      if(k == count - 1) {
        enc.setUniforms(set.p2Compute, s2[last], &push, sizeof(push));
        enc.dispatchThreads(mask.w(), mask.h(), 1);
      }
    }
  });

  settle();
  int32_t flag = 0;
  device.readBytes(done, &flag, sizeof(flag));
  return flag == 1 ? last : -last;
}

int GpuExec::distPasses(RenderTarget& a, RenderTarget& b, const Texture2d& mask, bool init, int count,
                        bool coverageInAlpha) {
  return floodPasses(pipelines.dist_pipe, a, b, mask, init, count, coverageInAlpha);
}

int GpuExec::fillPasses(RenderTarget& a, RenderTarget& b, const Texture2d& mask, bool init, int count) {
  return floodPasses(pipelines.fill_pipe, a, b, mask, init, count);
}

void GpuExec::distFinit(Target target, const Texture2d& seeds, float maxDist) {
  drawFullscreen(target, {seeds}, DistLimit{maxDist}, pipelines.dist_finit_pipe, Sampler::trillinear(), false);
}

void GpuExec::dilate(Target target, const Texture2d& src, const Texture2d& mask, int n) {
  const Dilation block = {{float(n), float(n)}, {float(src.w()), float(src.h())}};
  if(n <= 2) {
    drawFullscreen(target, {src, mask}, block, pipelines.dilation_v0_pipe, Sampler::nearest(), false);
    return;
  }

  // One pixel per pass: batches of 16 until nothing changes, the radius is covered, or as many
  // passes have run as there are pixels (which only a fault can need).
  RenderTarget  a(device, TextureFormat::RGBA16, src.w(), src.h());
  RenderTarget  b(device, TextureFormat::RGBA16, src.w(), src.h());
  const int64_t total  = int64_t(src.w()) * int64_t(src.h());
  int64_t       done   = 0;
  int           result = -1;
  while(total != 0) {
    // Covered as the one-pass dilation takes it: by alpha.
    const int r = distPasses(a, b, mask, done == 0, 16, true);
    if(r >= 0 || done >= n) {
      result = std::abs(r);
      break;
    }
    done += 16;
    if(done >= total)
      break;
  }

  if(result < 0) {
    drawFullscreen(target, {src, a.texture()}, block, pipelines.dilation_v1_pipe, Sampler::nearest(), false);
    Log::e("Dilation shader failed to stop in time - HARD stop");
    return;
  }
  const Texture2d& seeds = result == 0 ? a.texture() : b.texture();
  drawFullscreen(target, {src, seeds}, block, pipelines.dilation_v1_pipe, Sampler::nearest(), false);
}
