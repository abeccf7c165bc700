#include "gpu/gpuexec.h"

#include "gpu/pixelformat.h"

#include "platform/core/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

using namespace Tempest;

namespace {

bool isOneComponent(TextureFormat f) {
  return f == TextureFormat::R8 || f == TextureFormat::R16 || f == TextureFormat::R32F;
}

bool isTwoComponent(TextureFormat f) {
  return f == TextureFormat::RG8 || f == TextureFormat::RG16 || f == TextureFormat::RG32F;
}

}

GpuExec::GpuExec(const GpuContext& context)
  : ctx(context), device(context.device), pipelines(context.pipelines), cmd(device.commandBuffer()),
    fence(device.fence()) {}

GpuExec::~GpuExec() {
  if(batchDepth > 0)
    finishBatch(false);
}

GpuExec::Rect GpuExec::Rect::united(const Rect& other) const {
  if(isEmpty())
    return other;
  if(other.isEmpty())
    return *this;
  const int32_t x0 = std::min(x, other.x), y0 = std::min(y, other.y);
  const int32_t x1 = std::max(x + w, other.x + other.w), y1 = std::max(y + h, other.y + other.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

GpuExec::AreaScope::AreaScope(GpuExec& exec, Kind kind, const Clip& area)
  : slot(kind == ClipArea ? exec.clipArea : exec.windowArea), previous(slot) {
  slot = area;
}

GpuExec::AreaScope::~AreaScope() { slot = previous; }

GpuExec::Batch::Batch(GpuExec& exec, Submission how) : exec(exec), exceptions(std::uncaught_exceptions()) {
  if(exec.batchDepth++ == 0) {
    exec.hold     = std::make_unique<RenderTargetPool::ThreadHold>();
    exec.inPieces = how == InPieces;
    // What a texel costs differs tenfold between a copy and a pass that reads a layer's
    // textures: once the exec has measured pieces, a batch's first piece holds the least a
    // piece holds, and its own time sets the size of the next ones. A first piece sized by
    // the copies of the batch before held the queue, and the window's next frame, for a
    // third of a second on a busy software device.
    exec.batchPieceLimit    = pieceTexelsAt(exec.pieceRate);
    exec.pieceLimit         = exec.pieceRate > 0 ? MinPieceTexels : exec.batchPieceLimit;
    exec.batchPieceMeasured = false;
  }
}

GpuExec::Batch::~Batch() {
  if(--exec.batchDepth == 0)
    // Leaving through an exception, the recording may stop in the middle of a pass: it is
    // dropped rather than run.
    exec.finishBatch(std::uncaught_exceptions() == exceptions);
}

void GpuExec::finishBatch(bool submitRecorded) {
  if(batchRecording && submitRecorded) {
    try {
      submitRecordingAndWait("a batch of GPU passes of a GpuExec");
    } catch(const std::exception& e) {
      // Called from a destructor: the failure (a lost device) shows in the next pass anyway.
      // The wait that follows never throws, so a lost device cannot end the program here.
      Tempest::Log::e("a batch of GPU passes failed: ", e.what());
      device.waitIdleForTeardown();
    }
  }
  batchRecording.reset();
  passSets.clear();
  hold.reset();
  inPieces = false;
}

GpuExec::QueuedPass& GpuExec::freeQueuedPass() {
  for(auto& p : queuedPasses)
    if(p->fence.isComplete()) {
      p->sets.clear();
      return *p;
    }
  // Every pass so far still runs (or waits behind other threads' work): one more.
  auto p   = std::make_unique<QueuedPass>();
  p->cmd   = device.commandBuffer();
  p->fence = device.fence();
  queuedPasses.push_back(std::move(p));
  return *queuedPasses.back();
}

uint64_t GpuExec::pieceTexelsAt(double texelsPerMs) {
  if(!(texelsPerMs > 0))
    return PieceTexels;
  const double budget = texelsPerMs * double(PieceBudgetMs);
  return budget >= double(PieceTexels) ? PieceTexels : std::max(MinPieceTexels, uint64_t(budget));
}

void GpuExec::submitRecordingAndWait(const char* what) {
  const uint64_t texels = batchRecording->texelsRecorded();
  batchRecording.reset();
  using Clock      = std::chrono::steady_clock;
  const auto start = Clock::now();
  device.submit(cmd, fence);
  ++submitted;
  fence.wait(what);
  if(!inPieces || texels < MinPieceTexels)
    return;
  const double ms   = std::max(std::chrono::duration<double, std::milli>(Clock::now() - start).count(), 1.0);
  const double rate = double(texels) / ms;
  // A slower piece counts at once: a frame queued behind the next one would wait as long.
  // A faster one gets half the weight: the machine's load changes, one odd piece is damped.
  pieceRate = pieceRate > 0 && rate > pieceRate ? (pieceRate + rate) / 2 : rate;
  // Slower pieces make the batch's next ones smaller at once: what one texel costs differs
  // tenfold between a copy and a pass that reads a layer's textures, and a batch goes from the
  // one to the other. Faster ones count from the next batch on; the first piece, cut small to
  // be measured, lets the next ones hold what the batch began with.
  const uint64_t measured = pieceTexelsAt(pieceRate);
  pieceLimit              = std::min(batchPieceMeasured ? pieceLimit : batchPieceLimit, measured);
  batchPieceMeasured      = true;
}

void GpuExec::endOfPass(bool passGoesOn) {
  // A band ends its piece whatever it holds: it was cut to fill one.
  if(!passGoesOn && batchRecording->texelsRecorded() < pieceLimit)
    return;
  if(passGoesOn)
    submitRecordingAndWait("a band of a GPU pass of a GpuExec");
  else
    settle();
  device.waitFramesPresented(MaxFrameYieldMs);
}

void GpuExec::setAreas(Encoder<CommandBuffer>& enc) const {
  enc.setRenderArea(clipArea.w, clipArea.h, clipArea.rect.x, clipArea.rect.y, clipArea.rect.w, clipArea.rect.h);
  enc.setWindow(windowArea.w, windowArea.h, windowArea.rect.x, windowArea.rect.y,
                uint32_t(std::max(windowArea.rect.w, 0)), uint32_t(std::max(windowArea.rect.h, 0)));
}

GpuExec::Rect GpuExec::drawnArea(uint32_t w, uint32_t h) const {
  const Rect whole{0, 0, int32_t(w), int32_t(h)};
  if(clipArea.w != w || clipArea.h != h || clipArea.isEmpty())
    return whole;
  // Clamped as the render area is.
  const int64_t x0 = std::clamp<int64_t>(clipArea.rect.x, 0, w), y0 = std::clamp<int64_t>(clipArea.rect.y, 0, h);
  const int64_t x1 = std::clamp<int64_t>(int64_t(clipArea.rect.x) + clipArea.rect.w, x0, w);
  const int64_t y1 = std::clamp<int64_t>(int64_t(clipArea.rect.y) + clipArea.rect.h, y0, h);
  if(x1 <= x0 || y1 <= y0)
    return whole;
  return Rect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

int32_t GpuExec::bandRows(uint64_t texelsPerRow) const {
  // The first band fills the piece the passes before it began.
  const uint64_t begun = batchRecording ? batchRecording->texelsRecorded() : 0;
  const uint64_t room  = pieceLimit > begun ? pieceLimit - begun : 0;
  return int32_t(std::clamp<uint64_t>(room / std::max<uint64_t>(texelsPerRow, 1), 1, INT32_MAX));
}

bool GpuExec::goesInBands(uint64_t texels, int32_t rows) const {
  return batchDepth > 0 && inPieces && texels > pieceLimit && rows >= 2;
}

void GpuExec::settle() {
  if(batchDepth == 0)
    return;
  if(batchRecording)
    submitRecordingAndWait("a piece of a batch of GPU passes of a GpuExec");
  passSets.clear();
  hold->settle();
}

DescriptorSet& GpuExec::descriptors(const RenderPipeline& pipeline) {
  return passSets.emplace_back(device.descriptors(pipeline));
}

DescriptorSet& GpuExec::descriptors(const ComputePipeline& pipeline) {
  return passSets.emplace_back(device.descriptors(pipeline));
}

Sampler GpuExec::samplerFor(const Texture2d& texture, const Sampler& sampler) {
  if(!isOneComponent(texture.format()))
    return sampler;
  Sampler s = sampler;
  s.mapping = {ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R};
  return s;
}

void GpuExec::noteState(const RenderPipeline& pipeline, Target target,
                        std::initializer_list<std::pair<const Texture2d*, Sampler>> textures) const {
  if(!ctx.drawStates.isRecording())
    return;
  std::vector<DrawStates::Texture> states;
  for(const auto& [t, s] : textures)
    states.push_back({t->format(), t->w(), t->h(), s});
  ctx.drawStates.note(&pipeline, target.attachment().format(), states);
}

TextureFormat GpuExec::ownFormat() const { return textureFormatOf(uint8_t(optionWord & 0xFF)); }

void GpuExec::drawFullscreen(Target target, const Textures& textures, const void* push, size_t size,
                             const RenderPipeline& pipeline, const Sampler& sampler, bool keep) {
  // Only the low 8 bits of the list's length count, as callers pack it into a byte.
  const size_t   count = textures.size() & 0xFF;
  DescriptorSet* set   = nullptr;
  if(count > 0) {
    set = &descriptors(pipeline);
    for(size_t i = 0; i < count; ++i)
      set->set(i, textures[i], samplerFor(textures[i], sampler));
  }
  if(ctx.drawStates.isRecording()) {
    std::vector<DrawStates::Texture> states;
    for(size_t i = 0; i < count; ++i)
      states.push_back({textures[i].format(), textures[i].w(), textures[i].h(), samplerFor(textures[i], sampler)});
    ctx.drawStates.note(&pipeline, target.attachment().format(), states);
  }
  submitInBands(target.attachment().w(), target.attachment().h(), 1, [&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target.attachment(), keep ? AccessOp::Preserve : AccessOp::Discard}});
    if(count > 0)
      enc.setUniforms(pipeline, *set, push, size);
    else
      enc.setUniforms(pipeline, push, size);
    enc.draw(ctx.quad);
  });
}

void GpuExec::drawTextures(Target target, const Textures& textures, const RenderPipeline& pipeline,
                           const Sampler& sampler, bool keep) {
  drawFullscreen(target, textures, nullptr, 0, pipeline, sampler, keep);
}

void GpuExec::clear(Target target, const std::array<float, 4>& color) {
  drawFullscreen(target, {}, color.data(), sizeof(float) * 4, pipelines.imm_pipe, Sampler::nearest(), false);
}

void GpuExec::copyPass(Target target, const Texture2d& texture, const RenderPipeline& pipeline, const Sampler& sampler,
                       bool mips) {
  auto& set = descriptors(pipeline);
  set.set(0, texture, sampler);
  noteState(pipeline, target, {{&texture, sampler}});
  const auto copy = [&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target.attachment(), AccessOp::Discard}});
    enc.setUniforms(pipeline, set);
    enc.draw(ctx.quad);
    if(mips)
      enc.generateMipmaps(target.attachment());
  };
  // In a batch InPieces a large copy goes in bands like any large pass: whole, it held the queue,
  // and a press's frame behind it, for a piece many times the budget. The mipmaps are made once,
  // from the whole level.
  if(mips)
    submit(copy);
  else
    submitInBands(target.attachment().w(), target.attachment().h(), 1, copy);
}

void GpuExec::copyWithGreyRule(Target target, const Texture2d& texture, const RenderPipeline& pipeline) {
  // A grey image shows its one channel as grey (opaque), a grey-alpha image its second as alpha.
  Sampler s = Sampler::trillinear();
  if(isOneComponent(texture.format()))
    s.mapping = {ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::Identity};
  else if(isTwoComponent(texture.format()))
    s.mapping = {ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::G};
  copyPass(target, texture, pipeline, s, false);
}

void GpuExec::copyTexture(Target target, const Texture2d& texture) {
  copyWithGreyRule(target, texture, pipelines.tex_pipe);
}

void GpuExec::setAlpha(Target target, const Texture2d& texture) {
  copyWithGreyRule(target, texture, pipelines.set_alpha_pipe);
}

void GpuExec::blitAnisotropic(Target target, const Texture2d& texture) {
  copyPass(target, texture, pipelines.tex_pipe, Sampler::anisotrophy(), false);
}

void GpuExec::blitMipmapped(Target target, const Texture2d& texture) {
  copyPass(target, texture, pipelines.tex_pipe, Sampler::anisotrophy(), true);
}

void GpuExec::copyRect(Target target, const Texture2d& texture, const Rect& rect, int32_t x, int32_t y) {
  if(rect.isEmpty())
    return;
  const auto copyRows = [&](Encoder<CommandBuffer>& enc, int32_t dy, int32_t n) {
    enc.copyRect(texture, rect.x, rect.y + dy, target.attachment(), x, y + dy, uint32_t(rect.w), uint32_t(n));
  };
  if(!goesInBands(uint64_t(rect.w) * uint64_t(rect.h), rect.h)) {
    submit([&](Encoder<CommandBuffer>& enc) { copyRows(enc, 0, rect.h); });
    return;
  }
  // A large copy goes in bands of rows as a large pass does.
  ++recorded;
  forEachBand(0, rect.h, uint64_t(rect.w), [&](int32_t dy, int32_t n, bool last) {
    recordInBatch([&](Encoder<CommandBuffer>& enc) { copyRows(enc, dy, n); }, !last);
  });
}

void GpuExec::blitRect(Target target, const Texture2d& texture, const Rect& rect, bool clearFirst) {
  auto&         set     = descriptors(pipelines.tex_pipe);
  const Sampler sampler = samplerFor(texture, Sampler::bilinear());
  set.set(0, texture, sampler);
  noteState(pipelines.tex_pipe, target, {{&texture, sampler}});
  submit([&](Encoder<CommandBuffer>& enc) {
    if(clearFirst)
      enc.setFramebuffer({{target.attachment(), ClearColor{0, 0, 0, 1}}});
    else
      enc.setFramebuffer({{target.attachment(), AccessOp::Preserve}});
    enc.setViewport(rect.x, rect.y, rect.w, rect.h);
    enc.setUniforms(pipelines.tex_pipe, set);
    enc.draw(ctx.quad);
  });
}

std::array<float, 4> GpuExec::readPixel(const Texture2d& texture) {
  auto  out = device.ssbo(BufferHeap::Readback, nullptr, 16);
  auto& set = descriptors(pipelines.readpixel);
  set.set(0, texture, samplerFor(texture, Sampler::anisotrophy()));
  set.set(1, out);
  submit([&](Encoder<CommandBuffer>& enc) {
    enc.setUniforms(pipelines.readpixel, set);
    enc.dispatch(1, 1, 1);
  });
  settle();
  std::array<float, 4> v = {};
  device.readBytes(out, v.data(), sizeof(v));
  return v;
}

namespace {

// The inverse of the reduction program's ordering of floats as unsigned integers.
float fromOrdered(uint32_t o) {
  const uint32_t bits = (o & 0x80000000u) != 0 ? (o & 0x7FFFFFFFu) : ~o;
  float          f    = 0;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

}

RedRange GpuExec::redRange(const Texture2d& texture, const Rect& area) {
  const StorageBuffer out = recordRedRange(texture, area);
  settle();
  return readRedRange(out);
}

StorageBuffer GpuExec::recordRedRange(const Texture2d& texture, const Rect& area) {
  const Rect     rect    = area.isEmpty() ? Rect{0, 0, int32_t(texture.w()), int32_t(texture.h())} : area;
  const uint32_t init[2] = {0xFFFFFFFFu, 0u};
  auto           out     = device.ssbo(BufferHeap::Readback, init, sizeof(init));
  auto&          set     = descriptors(pipelines.red_range);
  set.set(0, texture, samplerFor(texture, Sampler::nearest()));
  set.set(1, out);
  // Each invocation of the program fetches a block of 4 x 4 texels.
  constexpr int32_t Block   = 4;
  const int32_t     push[4] = {rect.x, rect.y, rect.w, rect.h};
  submit([&](Encoder<CommandBuffer>& enc) {
    enc.setUniforms(pipelines.red_range, set, push, sizeof(push));
    enc.dispatchThreads(size_t((rect.w + Block - 1) / Block), size_t((rect.h + Block - 1) / Block), 1);
  });
  return out;
}

RedRange GpuExec::readRedRange(const StorageBuffer& recorded) {
  uint32_t got[2] = {};
  device.readBytes(recorded, got, sizeof(got));
  const RedRange r = {fromOrdered(got[0]), fromOrdered(got[1])};
  if(std::isnan(r.lo) || std::isnan(r.hi) || got[0] > got[1])
    return {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  return r;
}

void GpuExec::renderBrdfLut(Target target) { drawTextures(target, {}, pipelines.brdf, Sampler::nearest(), false); }

void GpuExec::irradiance(Target target, const Texture2d& environment, int count) {
  auto& set = descriptors(pipelines.irradiance);
  set.set(0, environment, samplerFor(environment, Sampler::nearest()));
  // All slices in one submission: the render pass clears the target and the blend adds them up.
  submit([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target.attachment(), ClearColor{0, 0, 0, 0}}});
    for(int32_t i = 0; i < count; ++i) {
      const int32_t slice[2] = {i, count};
      enc.setUniforms(pipelines.irradiance, set, slice, sizeof(slice));
      enc.draw(ctx.quad);
    }
  });
}

void GpuExec::irradianceResolve(Target target, const Texture2d& irradiance) {
  drawTextures(target, {irradiance}, pipelines.irradiance_resolve, Sampler::nearest(), false);
}

void GpuExec::uploadPixmap(RenderTarget& target, const Pixmap& pixmap) {
  auto tex = device.texture(pixmap, false);
  if(target.isEmpty() || target.w() != tex.w() || target.h() != tex.h())
    target = RenderTarget(device, ownFormat(), tex.w(), tex.h());
  copyTexture(target, tex);
}

void GpuExec::uploadPixmap(RenderTarget& target, TextureFormat format, const Pixmap& pixmap) {
  auto tex = device.texture(pixmap, false);
  if(target.isEmpty() || target.w() != tex.w() || target.h() != tex.h() || target.format() != format)
    target = RenderTarget(device, format, tex.w(), tex.h());
  copyTexture(target, tex);
}

RenderTarget GpuExec::makeCleared(RenderTarget::Size size) { return makeFilled(size.w, size.h, false); }

RenderTarget GpuExec::makeFilled(uint32_t w, uint32_t h, bool ones) {
  RenderTarget t(device, ownFormat(), w, h);
  const float  v = ones ? 1.f : 0.f;
  clear(t, {v, v, v, v});
  return t;
}
