// The fill-mapping passes of GpuExec: values per island from the boxes of the island search.
#include "gpu/gpuexec.h"

#include "platform/core/fatalerror.h"

#include <algorithm>

using namespace Tempest;

namespace {

// Runs the passes that turn an island search result into colours, positions, gradients, random
// values or mapped sources. Each public method packs its parameters into one of these small blocks
// and hands it to fillMappingPass with its pipeline. There the fill texture takes binding 0, extra
// textures follow, and one quad overwrites the target. The field order of a block is what the
// program receives, so both must change together.
struct SizeMode {
    int32_t mode;
};

struct RandomBlock {
    uint32_t grayscale;
    float    disorder;
};

struct GradientBlock {
    float angleMul;
    float angleVar;
    float mulByBbox;
    float disorder;
};

struct DisorderBlock {
    float disorder;
};

// Clamping keeps filtering at a source's border from pulling in texels of the opposite side.
Sampler clampedTrilinear() {
  Sampler s = Sampler::trillinear();
  s.setClamping(ClampMode::ClampToEdge);
  return s;
}

}

void GpuExec::fillMappingPass(Target target, const Texture2d& fill, const Textures& extras, const Sampler& extraSampler,
                              const void* push, size_t size, const RenderPipeline& pipeline) {
  auto& set = descriptors(pipeline);
  // The fill is read with nearest sampling, since blending the data of two islands would give a
  // box belonging to neither.
  set.set(0, fill, samplerFor(fill, Sampler::nearest()));
  for(size_t i = 0; i < extras.size(); ++i)
    set.set(i + 1, extras[i], samplerFor(extras[i], extraSampler));
  submit([&](Encoder<CommandBuffer>& enc) {
    // The old content can be dropped because the quad covers the whole target.
    enc.setFramebuffer({{target.attachment(), AccessOp::Discard}});
    enc.setUniforms(pipeline, set, push, size);
    enc.draw(ctx.quad);
  });
}

void GpuExec::fillToSize(Target target, const Texture2d& fill, int mode) {
  // A mode outside 0 to 2 is moved to the nearest end, so 7 becomes 2.
  const SizeMode block = {std::clamp(mode, 0, 2)};
  fillMappingPass(target, fill, {}, Sampler::nearest(), &block, sizeof(block), pipelines.fill_to_size_pipe);
}

void GpuExec::fillToPosition(Target target, const Texture2d& fill) {
  fillMappingPass(target, fill, {}, Sampler::nearest(), nullptr, 0, pipelines.fill_to_pos_pipe);
}

void GpuExec::fillToColor(Target target, const Texture2d& fill, const Texture2d& color) {
  fillMappingPass(target, fill, {color}, Sampler::trillinear(), nullptr, 0, pipelines.fill_to_clr_pipe);
}

void GpuExec::fillToGradient(Target target, const Texture2d& fill, const Texture2d& angle, float angleMul,
                             float angleVar, float mulByBbox, float disorder) {
  const GradientBlock block = {angleMul, angleVar, mulByBbox, disorder};
  fillMappingPass(target, fill, {angle}, Sampler::trillinear(), &block, sizeof(block), pipelines.fill_to_grad_pipe);
}

void GpuExec::fillToRandom(Target target, const Texture2d& fill, bool grayscale, float disorder) {
  const RandomBlock block = {grayscale ? 1u : 0u, disorder};
  fillMappingPass(target, fill, {}, Sampler::nearest(), &block, sizeof(block), pipelines.fill_to_rnd_pipe);
}

void GpuExec::fillMap(Target target, const Texture2d& fill, float disorder, const Textures& sources, size_t count) {
  if(count == 0) {
    clear(target, {0, 0, 0, 0});
    return;
  }
  // There are four pipelines, one per source count, and the copy below needs at least count
  // sources.
  if(count > 4 || sources.size() < count)
    fatalError("unreachable");
  const DisorderBlock block = {disorder};
  const Textures      used(sources.begin(), sources.begin() + std::ptrdiff_t(count));
  // Index 0 holds the program for one source, so three sources use index 2.
  fillMappingPass(target, fill, used, clampedTrilinear(), &block, sizeof(block), pipelines.fill_map_pipe[count - 1]);
}
