// The paint worker's runs that keep the layers above the edited one apart: the edited layer is
// composed over the kept composite below it and laid under the kept result of the layers above
// it, so that a stroke on a low layer costs what one on the top layer does.
#include "jobs/paintworker.h"

#include "app/foundation/itemstorage.h"
#include "gpu/pixelformat.h"

#include <algorithm>

namespace {

template <class Checkpoint>
auto* savedRegister(Checkpoint& at, const Designer::ValueId& v) {
  decltype(&at.registers.front()) found = nullptr;
  if(v.isNone())
    return found;
  for(auto& r : at.registers)
    if(r.reg == v.reg)
      found = &r;
  return found;
}

// A saved register as a target of its own: its texture, or its constant in one texel as a run
// stores a constant (GpuValue's rule: one component when all four are equal).
RenderTarget takeAsTarget(Tempest::Device& device, GpuExec& exec, RunCheckpoint::Register& r) {
  if(r.isTexture)
    return std::move(r.texture);
  const auto&  c     = r.constant;
  const bool   equal = c[0] == c[1] && c[1] == c[2] && c[2] == c[3];
  RenderTarget t(device, equal ? Tempest::TextureFormat::R8 : Tempest::TextureFormat::RGBA8, 1, 1);
  exec.clear(t, c);
  return t;
}

}

PaintWorker::AboveEdited PaintWorker::aboveEdited(const Designer::MaterialBytecode& program,
                                                  const std::vector<uint64_t>&      layerStarts,
                                                  const LayerStacks& layerStacks, size_t edited,
                                                  const std::shared_ptr<ItemStorage>& item,
                                                  const PixelFormat&                  format) const {
  AboveEdited above;
  // The top layer has nothing above it; a layer inside a folder is edited through the folder.
  if(edited == 0 || edited >= layerStarts.size() || layerStacks.size() != layerStarts.size())
    return above;
  above.pc   = layerStarts[edited - 1];
  above.plan = StackAbovePlan::make(program, above.pc, layerStacks[edited - 1]);
  if(!above.plan.possible)
    return above;
  // What the kept result would hold at most (two 16-bit images a blended channel, one 8-bit
  // image a fixed one): beyond the cache's budget, neither it nor the runs that make it are paid.
  const uint64_t texels = uint64_t(std::max(format.width, 0)) * uint64_t(std::max(format.height, 0));
  uint64_t       bytes  = 0;
  for(const StackAbovePlan::Kind kind : above.plan.kind)
    bytes += kind == StackAbovePlan::Blended ? 2 * 8 * texels : kind == StackAbovePlan::Fixed ? 4 * texels : 0;
  if(bytes > CompositeCache::ByteBudget)
    return above;
  above.key = CompositeCache::fingerprintAbove(program, above.pc, above.plan, *item, format, uint32_t(format.width),
                                               uint32_t(format.height));
  above.possible = true;
  return above;
}

int32_t PaintWorker::runUnderKeptAbove(const Designer::MaterialBytecode& program, const AboveEdited& above,
                                       const Below& below, size_t edited, const std::shared_ptr<ItemStorage>& item,
                                       ChannelSet& out, const ExecTarget& target) {
  CompositeCache::Above* kept = belowEdited.findAbove(item, target.textureSet, target.tile, edited);
  if(kept == nullptr || kept->key != above.key || !kept->hasResults)
    return NotPossible;
  const RunCheckpoint* from = nullptr;
  if(below.pc != 0) {
    // The whole run below keeps its composite for the next.
    if(below.usable == nullptr)
      return NotPossible;
    from = &below.usable->state;
  }

  // The thumbnails stay those of the last whole composition, as a stroke's region steps
  // leave them.
  ExecTarget run = target;
  run.previews   = nullptr;
  RunCheckpoint top;
  top.pc = above.pc;
  if(const int32_t r = exec.execUntil(program, out.format, run, from, top); r != Done)
    return r;
  resumed += from != nullptr ? 1 : 0;
  ++underAbove;
  thumbnailsLeft = thumbnailsLeft || target.previews != nullptr;

  ChannelTargets& row = out[target.tile];
  for(size_t c = 0; c < ChannelTargets::Count; ++c) {
    switch(kept->plan.kind[c]) {
    case StackAbovePlan::Unchanged:
      if(RunCheckpoint::Register* r = savedRegister(top, kept->plan.stack[c]))
        row.set(c, takeAsTarget(context.device, exec, *r));
      break;
    case StackAbovePlan::Fixed: {
      const RenderTarget& result = kept->overBlack[c];
      if(result.isEmpty())
        break;
      RenderTarget copy(context.device, result.format(), result.w(), result.h());
      passes.fetch_add(1);
      exec.copyAsIs(copy, result.texture());
      row.set(c, std::move(copy));
      break;
    }
    case StackAbovePlan::Blended: {
      RunCheckpoint::Register* r     = savedRegister(top, kept->plan.stack[c]);
      const RenderTarget&      black = kept->overBlack[c];
      const RenderTarget&      white = kept->overWhite[c];
      if(r == nullptr || black.isEmpty() || white.isEmpty())
        return Failed;
      const RenderTarget value = takeAsTarget(context.device, exec, *r);
      // The 8 bits a channel the merges above would have rounded to.
      const auto   format = textureFormatFor(exec.formats(), componentsOfFormat(black.format()), 8, false);
      RenderTarget laid(context.device, format, black.w(), black.h());
      passes.fetch_add(1);
      exec.stackAbove(laid, value.texture(), black.texture(), white.texture());
      row.set(c, std::move(laid));
      break;
    }
    }
  }
  return Done;
}

int32_t PaintWorker::keepAbove(const Designer::MaterialBytecode& program, const AboveEdited& above, size_t edited,
                               const std::shared_ptr<ItemStorage>& item, const PixelFormat& format,
                               const ExecTarget& target, const RunCheckpoint& atTop) {
  const StackAbovePlan& plan = above.plan;
  // Black and white stand for the stack's values, in their formats and sizes.
  std::vector<RenderTarget> probes;
  probes.reserve(2 * TextureChannel::Count);
  std::vector<MaterialExec::Substitute> overBlack, overWhite;
  for(size_t c = 0; c < TextureChannel::Count; ++c) {
    const RunCheckpoint::Register* r = savedRegister(atTop, plan.stack[c]);
    if(r == nullptr)
      continue;
    const bool texture = r->isTexture && !r->texture.isEmpty();
    const auto f       = texture ? r->texture.format() : Tempest::TextureFormat::RGBA8;
    const auto w = texture ? r->texture.w() : 1u, h = texture ? r->texture.h() : 1u;
    for(const bool white : {false, true}) {
      RenderTarget& probe = probes.emplace_back(context.device, f, w, h);
      passes.fetch_add(1);
      exec.clear(probe, white ? std::array<float, 4>{1, 1, 1, 1} : std::array<float, 4>{0, 0, 0, 1});
      (white ? overWhite : overBlack).push_back({plan.stack[c], &probe.texture()});
    }
  }

  ExecTarget run = target;
  run.previews   = nullptr;
  ChannelSet black(target.tile + 1, format), white(target.tile + 1, format);
  passes.fetch_add(2);
  if(const int32_t r = exec.execWidened(program, black, run, atTop, plan.widened, overBlack); r != Done)
    return r;
  if(const int32_t r = exec.execWidened(program, white, run, atTop, plan.widened, overWhite); r != Done)
    return r;

  CompositeCache::Above kept;
  kept.set        = target.textureSet;
  kept.tile       = target.tile;
  kept.layer      = edited;
  kept.key        = above.key;
  kept.plan       = plan;
  kept.hasResults = true;
  for(size_t c = 0; c < ChannelTargets::Count; ++c) {
    if(plan.kind[c] == StackAbovePlan::Unchanged)
      continue;
    kept.overBlack.set(c, std::move(black[target.tile][c]));
    if(plan.kind[c] == StackAbovePlan::Blended)
      kept.overWhite.set(c, std::move(white[target.tile][c]));
  }
  belowEdited.storeAbove(item, std::move(kept));
  return Done;
}
