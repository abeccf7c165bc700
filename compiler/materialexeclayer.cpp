// Ops 71 to 74, which only layer-stack programs use: a painted effect's texture straight from
// the document, the layer merges and the normal map of a painted displacement.
#include "compiler/materialexec.h"

#include "app/foundation/truncate.h"
#include "gpu/layerblend.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"

#include <algorithm>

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
    const Tempest::Texture2d height = value(ins.operands[1]).toTexture(*this);
    if(!hasSize(height)) {
      value(ins.operands[0]).setTexture(&blackTexture());
      return Done;
    }
    d2n(targetFor(ins.operands[0], Tempest::TextureFormat::RGBA8, height.w(), height.h()), height, 1.f);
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
  const size_t    count = records != nullptr ? head.imm : 0;
  for(size_t i = 0; i < count; ++i) {
    const Instruction& rec = records[i];
    const size_t       ch  = size_t(rec.imm);
    if(ch >= ChannelCount)
      continue;
    Tempest::Texture2d       b = t(rec, 1);
    const Tempest::Texture2d l = t(rec, 2);
    const auto               p = c(rec, 3);

    // Layer composition keeps 8 bits a channel whatever the inputs hold.
    PixelFormat f =
        PixelFormat::max3(PixelFormat::fromTexture(b), PixelFormat::fromTexture(l), PixelFormat::fromTexture(mask));
    f.isFloat = false;
    f.bits    = std::min<uint8_t>(f.bits, 8);
    // A record whose value below is a stack laid under the layers above (execWidened) keeps
    // what the rounding to 8 bits would lose.
    const size_t at = registers->pc + 1 + i - count;
    if(rc.widened != nullptr && at < rc.widened->size() && (*rc.widened)[at] != 0)
      f.bits = 16;

    // A normal blend over a stack value nobody reads afterwards draws onto it directly.
    const bool inPlace = p[0] == float(uint8_t(LayerBlend::Normal)) && registers->diesHere(rec.operands[1]) &&
                         int32_t(b.w()) == f.width && int32_t(b.h()) == f.height &&
                         b.format() == f.textureFormat(formats());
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
    return;
  }
  const ExecTarget&  target = rc.target->target;
  const MeshDrawList list   = target.paintMesh != nullptr ? target.paintMesh->mesh.drawList() : MeshDrawList{};
  mergeProjected(outputs, list, target.tile, target.textureSet, layer, below, blends, mask, projection);
}
