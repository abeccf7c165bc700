// Ops 71 to 74, which only layer-stack programs use: a painted effect's texture straight from
// the document, the layer merges and the normal map of a painted displacement.
#include "compiler/materialexec.h"

#include "app/foundation/truncate.h"
#include "gpu/layerblend.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"

#include <algorithm>
#include <optional>

using Designer::Opcode;

namespace {

bool hasSize(const Tempest::Texture2d& t) { return t.w() > 0 && t.h() > 0; }

}

int32_t MaterialExec::execLayer(RunContext& rc, const Instruction& ins, const Instruction* next) {
  switch(ins.op) {
  case Opcode::EffectTexture:
    value(ins.operands[0]).setTexture(&effectTexture(rc, ins));
    return Done;
  case Opcode::MergeLayerProjected:
  case Opcode::MergeLayerPainted:
    mergeLayer(rc, ins, next);
    return Done;
  case Opcode::DisplacementToNormal: {
    if(rc.clippedPass && isWindowed(ins.operands[1]))
      widenWindowed(rc, ins.operands[1]);
    const Tempest::Texture2d height = value(ins.operands[1]).toTexture(*this);
    if(!hasSize(height)) {
      value(ins.operands[0]).setTexture(&blackTexture());
      if(rc.clippedPass)
        setWindowed(ins.operands[0], false);
      return Done;
    }
    // In a region's run, the normals of the region only, in a target of its size.
    const Clip& region   = rc.regionClip;
    const bool  windowed = rc.clippedPass && !region.isEmpty() && height.w() == region.w && height.h() == region.h;
    if(windowed) {
      const WindowScope window(*this, region);
      d2n(targetFor(ins.operands[0], Tempest::TextureFormat::RGBA8, uint32_t(region.rect.w), uint32_t(region.rect.h)),
          height, 1.f);
    } else {
      d2n(targetFor(ins.operands[0], Tempest::TextureFormat::RGBA8, height.w(), height.h()), height, 1.f);
    }
    if(rc.clippedPass)
      setWindowed(ins.operands[0], windowed);
    return Done;
  }
  default:
    return Failed;
  }
}

const Tempest::Texture2d& MaterialExec::effectTexture(RunContext& rc, const Instruction& ins) {
  const ExecTarget& t = rc.target->target;
  if(t.paintMesh == nullptr)
    return blackTexture();
  // imm holds the effect's identity when the program was built; only an effect still in the
  // document is ever dereferenced.
  const auto*                id      = reinterpret_cast<const Paint::Effect*>(uintptr_t(ins.imm));
  const Paint::EffectAddress address = t.paintMesh->addressOf(id);
  if(address.isNone())
    return blackTexture();
  const Paint::Effect* effect  = t.paintMesh->effectAt(address);
  const bool           painted = effect != nullptr && effect == t.paintedEffect;
  const size_t         channel = size_t(uint8_t(truncToInt32(ins.imm4.w)));

  if(const auto* material = dynamic_cast<const Paint::PaintMaterialEffect*>(effect)) {
    const Tempest::Texture2d* texture = nullptr;
    if(channel < ChannelCount) {
      if(painted && t.strokeChannels != nullptr)
        texture = &t.strokeChannels[channel].texture();
      else if(t.tile < material->targets.size())
        texture = &material->targets[t.tile][channel].texture();
    }
    return texture != nullptr && hasSize(*texture) ? *texture : blackTexture();
  }
  if(const auto* mask = dynamic_cast<const Paint::PaintMaskEffect*>(effect)) {
    const Tempest::Texture2d* texture = nullptr;
    if(painted && t.strokeMask != nullptr)
      texture = &t.strokeMask->texture();
    else if(t.tile < mask->targets.size())
      texture = &mask->targets[t.tile].texture();
    if(texture != nullptr && hasSize(*texture))
      return *texture;
    return mask->white != 0 ? whiteTexture() : blackTexture();
  }
  // Programs name only painted effects; anything else reads as nothing painted.
  return blackTexture();
}

void MaterialExec::mergeLayer(RunContext& rc, const Instruction& head, const Instruction* records) {
  const auto c = [&](const Instruction& ins, size_t slot) { return value(ins.operands[slot]).toConstant(*this); };
  const auto t = [&](const Instruction& ins, size_t slot) { return value(ins.operands[slot]).toTexture(*this); };

  // In a region's run, a clipped merge draws into targets of the region's size where what it
  // reads allows it; the registers it must read whole are widened first.
  const size_t         count = records != nullptr ? head.imm : 0;
  std::vector<uint8_t> windowedOut(count, 0);
  const RegionDraw draw = rc.clippedPass ? regionMergeDraw(rc, head, records, count, windowedOut) : RegionDraw::Whole;
  std::optional<WindowScope> window;
  if(draw == RegionDraw::Window)
    window.emplace(*this, rc.regionClip);

  const Tempest::Texture2d mask = t(head, 0);
  MergeProjection          projection;
  if(head.op == Opcode::MergeLayerProjected) {
    const auto scale = c(head, 2), offset = c(head, 4), offset3d = c(head, 6);
    projection.projection  = truncToInt32(c(head, 1)[0]);
    projection.scale[0]    = scale[0];
    projection.scale[1]    = scale[1];
    projection.rotation    = c(head, 3)[0] * 0.017453292f;
    projection.offset[0]   = offset[0];
    projection.offset[1]   = offset[1];
    projection.hardness    = c(head, 5)[0];
    projection.offset3d[0] = offset3d[0];
    projection.offset3d[1] = offset3d[1];
    projection.offset3d[2] = offset3d[2];
  }

  ChannelOutputs  outputs = {};
  ChannelTextures layer, below;
  ChannelBlends   blends;
  for(size_t i = 0; i < count; ++i) {
    const Instruction& rec = records[i];
    const size_t       ch  = size_t(rec.imm);
    if(ch >= ChannelCount)
      continue;
    Tempest::Texture2d       b = t(rec, 1);
    const Tempest::Texture2d l = t(rec, 2);
    const auto               p = c(rec, 3);

    PixelFormat f = mergeFormat(rc, head, rec, i);
    if(windowedOut[i] != 0) {
      f.width  = rc.regionClip.rect.w;
      f.height = rc.regionClip.rect.h;
    }
    const bool inPlace = mergesInPlace(rec, f, p[0]) && isWindowed(rec.operands[1]) == (windowedOut[i] != 0);
    if(inPlace) {
      moveRegister(rec.operands[0], rec.operands[1]);
      b = Tempest::Texture2d();
    }
    below[ch]   = b;
    layer[ch]   = l;
    blends[ch]  = ChannelBlend{LayerBlend(truncToInt32(p[0])), p[1]};
    outputs[ch] = &targetForFormat(rec.operands[0], f).attachment();
  }

  if(head.op == Opcode::MergeLayerPainted) {
    mergePaint(outputs, layer, below, blends, mask);
  } else {
    const ExecTarget&  target = rc.target->target;
    const MeshDrawList list   = target.paintMesh != nullptr ? target.paintMesh->mesh.drawList() : MeshDrawList{};
    mergeProjected(outputs, list, target.tile, target.textureSet, layer, below, blends, mask, projection);
  }
  if(rc.clippedPass)
    for(size_t i = 0; i < count; ++i)
      setWindowed(records[i].operands[0], windowedOut[i] != 0);
}

PixelFormat MaterialExec::mergeFormat(RunContext& rc, const Instruction& head, const Instruction& rec, size_t i) {
  const size_t count = head.imm;
  // Layer composition keeps 8 bits a channel whatever the inputs hold.
  PixelFormat f = PixelFormat::max3(formatOf(rc, rec.operands[1], value(rec.operands[1]).toTexture(*this)),
                                    formatOf(rc, rec.operands[2], value(rec.operands[2]).toTexture(*this)),
                                    formatOf(rc, head.operands[0], value(head.operands[0]).toTexture(*this)));
  f.isFloat     = false;
  f.bits        = std::min<uint8_t>(f.bits, 8);
  // A record whose value below is a stack laid under the layers above (execWidened) keeps
  // what the rounding to 8 bits would lose.
  const size_t at = registers->pc + 1 + i - count;
  if(rc.widened != nullptr && at < rc.widened->size() && (*rc.widened)[at] != 0)
    f.bits = 16;
  return f;
}

bool MaterialExec::mergesInPlace(const Instruction& rec, const PixelFormat& f, float mode) {
  // A normal blend over a stack value nobody reads afterwards draws onto it directly.
  const Tempest::Texture2d b = value(rec.operands[1]).toTexture(*this);
  return mode == float(uint8_t(LayerBlend::Normal)) && registers->diesHere(rec.operands[1]) &&
         int32_t(b.w()) == f.width && int32_t(b.h()) == f.height && b.format() == f.textureFormat(formats());
}
