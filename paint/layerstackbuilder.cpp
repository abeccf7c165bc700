/*
 * Turns a texture set's layers into one bytecode program that ends by storing every material
 * channel. forLayerStack reserves the input registers and hands its builder to emitLayers, which
 * takes the visible layers from the bottom up through composeLayer. There each mask leaves its
 * value in layerOut[0] for composeBlend to fold into `mask`, and the effects run once that mask is
 * complete. emitLayerMerge reads layerOut, `mask` and `current`, and leaves the merged registers
 * in `current` for whatever lies above. All of this passes through fields of the one builder, so
 * the order of the steps matters.
 */
#include "paint/layerstackbuilder.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/projectstorage.h"
#include "app/foundation/texturechannel.h"
#include "gpu/layerblend.h"
#include "paint/foldereffect.h"
#include "paint/layer.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/textureset.h"
#include "platform/gfx/textureformat.h"

namespace Paint {

namespace {

// Mask blend modes that the arithmetic ops cover (add, subtract, multiply, divide); the others
// run the library's blend graph.
Designer::Opcode arithmeticOp(LayerBlend mode) {
  switch(mode) {
  case LayerBlend::Add:
    return Designer::Opcode::Add;
  case LayerBlend::Subtract:
    return Designer::Opcode::Sub;
  case LayerBlend::Multiply:
    return Designer::Opcode::Mul;
  case LayerBlend::Divide:
    return Designer::Opcode::Div;
  default:
    // Nop stands for "no arithmetic op"; composeBlend tests for it before turning to the blend
    // graph. Normal would land here too, but composeBlend has dealt with it by then.
    return Designer::Opcode::Nop;
  }
}

// Looks the graph up in the first project of the snapshot. The item is empty when there is no
// registry or no project.
ProjectItem blendGraph() {
  const ItemRegistry* ws = ItemRegistry::instance();
  if(ws == nullptr)
    return ProjectItem();
  const auto projects = ws->projectsSnapshot();
  if(projects == nullptr || projects->empty())
    return ProjectItem();
  return projects->front().findItem("nodes/blend.nmat");
}

}

LayerStackBuilder::LayerStackBuilder(Designer::MaterialBytecode& bytecode) : Builder(bytecode) {}

Designer::MaterialBytecode LayerStackBuilder::forLayerStack(const TextureSet& set, int32_t& status) {
  std::vector<uint64_t> starts;
  return forLayerStack(set, status, starts);
}

Designer::MaterialBytecode LayerStackBuilder::forLayerStack(const TextureSet& set, int32_t& status,
                                                            std::vector<uint64_t>& layerStarts,
                                                            std::vector<Channels>* stacks) {
  // Sized before anything is emitted: when a layer stops the walk with a status, the entries of
  // the layers above it keep 0 and empty channels.
  layerStarts.assign(set.layers.size(), 0);
  if(stacks != nullptr)
    stacks->assign(set.layers.size(), Channels{});
  Designer::MaterialBytecode code;
  code.targetFormat = uint8_t(Tempest::TextureFormat::RGBA16);
  code.resultKind   = int16_t(Designer::NodeKind::PbrOut);
  {
    LayerStackBuilder builder(code);
    // Registers 0 and 1 are the implicit inputs of a program without arguments.
    builder.newRegister(Designer::ValueClass::Input);
    builder.newRegister(Designer::ValueClass::Input);
    builder.layerStarts = &layerStarts;
    builder.layerStacks = stacks;
    status              = emitLayers(set, builder);
  }
  code.finalize();
  return code;
}

int32_t emitLayers(const TextureSet& set, LayerStackBuilder& builder) {
  for(size_t i = set.layers.size(); i-- > 0;) {
    // Noted before the hidden test, so a hidden layer has an entry too. It emits nothing, so with
    // layer 1 of three hidden, starts[1] equals starts[0].
    if(builder.layerStarts != nullptr && i < builder.layerStarts->size())
      (*builder.layerStarts)[i] = builder.instructions().size();
    if(builder.layerStacks != nullptr && i < builder.layerStacks->size())
      (*builder.layerStacks)[i] = builder.current;
    if(set.layers[i].hidden != 0)
      continue;
    if(const int32_t st = composeLayer(set.layers[i], builder); st != 0)
      return st;
  }
  // A channel that no layer wrote still gets its store, from the channel's default. The defaults
  // are filled in after the walk, so the recorded stacks keep none for such channels.
  for(size_t c = 0; c < TextureChannel::Count; ++c) {
    if(builder.current[c].isNone())
      builder.current[c] = builder.channelDefault(c);
    auto& store       = builder.append(Designer::Opcode::StoreOutput);
    store.operands[0] = builder.current[c];
    store.imm         = c;
  }
  return LayerStackBuilder::Done;
}

int32_t composeLayer(const Layer& layer, LayerStackBuilder& builder) {
  if(layer.hidden != 0)
    return LayerStackBuilder::Done;
  // Both belong to one layer. A call index left from the layer below would make composeBlend mark
  // that layer's instruction with this one, and a leftover mask would cut this layer too.
  builder.lastCall = -1;
  builder.mask     = {};

  for(size_t i = layer.masks.size(); i-- > 0;) {
    const Effect& m       = *layer.masks[i];
    LayerBlend    mode    = LayerBlend::Normal;
    float         opacity = 1.f;
    if(const auto* nm = dynamic_cast<const NodeMaskEffect*>(&m)) {
      mode    = nm->blend;
      opacity = nm->opacity;
    } else if(const auto* pm = dynamic_cast<const PaintMaskEffect*>(&m)) {
      mode    = pm->blend;
      opacity = pm->opacity;
    }
    // At opacity 0 a mask adds nothing to the one below it, so its instructions are spared.
    // Without a mask below it is composed all the same, since composeBlend adopts the first output
    // whatever its mode and opacity.
    if(opacity == 0.f && !builder.mask.isNone())
      continue;
    builder.clearLayerOut();
    if(const int32_t st = m.compose(builder, layer); st != 0)
      return st;
    composeBlend(layer, builder, mode, opacity, i == 0);
  }

  // The folder's mask joins after the layer's own masks: put into `mask` earlier, it would be
  // replaced by the first Normal mask at full opacity. Multiplying lets both cut, so 0.5 and 0.5
  // leave 0.25.
  if(!builder.folderMask.isNone()) {
    if(builder.mask.isNone()) {
      builder.mask = builder.folderMask;
    } else {
      const auto r    = builder.newRegister(Designer::ValueClass::Texture);
      auto&      mul  = builder.append(Designer::Opcode::Mul);
      mul.operands[0] = r;
      mul.operands[1] = builder.folderMask;
      mul.operands[2] = builder.mask;
      builder.mask    = r;
    }
  }

  for(size_t i = layer.effects.size(); i-- > 0;) {
    builder.clearLayerOut();
    if(const int32_t st = layer.effects[i]->compose(builder, layer); st != 0)
      return st;
  }
  return LayerStackBuilder::Done;
}

void composeBlend(const Layer& layer, LayerStackBuilder& builder, LayerBlend mode, float opacity, bool first) {
  using Value            = LayerStackBuilder::Value;
  const Value maskOutput = builder.layerOut[0];
  auto&       code       = builder.instructions();

  // The first mask, or a Normal one at full opacity, replaces what is there without a blend
  // instruction. The layer is then noted on the latest node effect's call, if there has been one
  // (lastCall is -1 otherwise).
  if(builder.mask.isNone() || (mode == LayerBlend::Normal && opacity == 1.f)) {
    if(builder.lastCall != -1)
      code[size_t(builder.lastCall)].source = &layer;
    builder.mask = maskOutput;
    return;
  }

  auto mix = [&](Value next) {
    const Value k   = builder.constant(opacity);
    const Value r   = builder.newRegister(Designer::ValueClass::Texture);
    auto&       ins = builder.append(Designer::Opcode::Mix);
    ins.operands[0] = r;
    ins.operands[1] = next;
    ins.operands[2] = builder.mask;
    ins.operands[3] = k;
    ins.imm         = 1;
    return r;
  };

  if(mode == LayerBlend::Normal) {
    builder.mask = mix(maskOutput);
    return;
  }

  // This mask's output is the first input and the mask below the second, which matters for Sub and
  // Div. At partial opacity the op's result is then mixed with the mask below, so that Mix becomes
  // the last instruction and is the one marked with the layer when `first` is set, for the topmost
  // mask.
  if(const Designer::Opcode op = arithmeticOp(mode); op != Designer::Opcode::Nop) {
    const Value r   = builder.newRegister(Designer::ValueClass::Texture);
    auto&       ins = builder.append(op);
    ins.operands[0] = r;
    ins.operands[1] = maskOutput;
    ins.operands[2] = builder.mask;
    ins.imm         = 1;
    Value result    = r;
    if(opacity != 1.f) {
      builder.layerOut[0] = r;
      result              = mix(r);
    }
    if(first)
      code.back().source = &layer;
    builder.mask = result;
    return;
  }

  const Value args[4] = {
      builder.constant(float(uint8_t(mode))),
      maskOutput,
      builder.mask,
      builder.constant(opacity),
  };
  // The call is kept as an index and its result register is filled in through the list, so no
  // reference to an instruction is held while the builder goes on.
  const size_t at      = builder.emitCall(blendGraph(), &layer, args, builder.mask);
  const Value  r       = builder.newRegister(Designer::ValueClass::Texture);
  code[at].operands[0] = r;
  builder.mask         = r;
}

void emitLayerMerge(const Layer& layer, LayerStackBuilder& builder, Designer::Opcode op, const UvTransform& transform) {
  using Value = LayerStackBuilder::Value;
  // The channels are gathered before the merge is appended, because its head carries their count
  // and the records have to follow it without a gap. Only the first `count` entries of `pending`
  // are set.
  struct Record {
      Value  result, below, value, blend;
      size_t channel;
  };
  std::array<Record, TextureChannel::Count> pending;
  size_t                                    count = 0;

  for(size_t c = 0; c < TextureChannel::Count; ++c) {
    if(builder.layerOut[c].isNone())
      continue;
    if(builder.current[c].isNone()) {
      // Inside a folder the first layer writing a channel is the folder's start value; the
      // folder's own blend applies when the folder is merged.
      if(builder.folderDepth > 0) {
        builder.current[c] = builder.layerOut[c];
        continue;
      }
      builder.current[c] = builder.channelDefault(c);
    }
    const auto& ch     = layer.channels[c];
    // Blend mode and opacity share one constant, x and y. The record takes the old `current` as
    // its lower input before `current` moves on to the result register.
    const Value k      = builder.constant(Vec4{float(uint8_t(ch.blend)), ch.opacity, 0, 0});
    const Value r      = builder.newRegister(Designer::ValueClass::Texture);
    pending[count++]   = Record{r, builder.current[c], builder.layerOut[c], k, c};
    builder.current[c] = r;
  }
  if(count == 0)
    return;

  // The white mask stays in `mask`, so a later effect of the same layer finds it there.
  if(builder.mask.isNone())
    builder.mask = builder.textureConstant(Vec4{1, 1, 1, 1});

  Value projection[6] = {};
  if(op == Designer::Opcode::MergeLayerProjected) {
    projection[0] = builder.constant(float(transform.projection));
    projection[1] = builder.constant(Vec4{transform.scale.x, transform.scale.y, 0, 0});
    projection[2] = builder.constant(transform.rotation);
    projection[3] = builder.constant(Vec4{transform.offset.x, transform.offset.y, 0, 0});
    projection[4] = builder.constant(transform.hardness);
    projection[5] = builder.constant(Vec4{transform.offset3d.x, transform.offset3d.y, transform.offset3d.z, 0});
  }

  // Layout of a merge: the head with the mask, six projection operands (left empty unless the op
  // is MergeLayerProjected) and the record count, then one Nop per channel that carries data. If
  // layerOut holds channels 0 and 2 outside a folder, head.imm is 2 and the two records after it
  // have imm 0 and 2.
  auto& head       = builder.append(op);
  head.operands[0] = builder.mask;
  head.imm         = count;
  for(size_t i = 0; i < 6; ++i)
    head.operands[i + 1] = projection[i];

  for(size_t i = 0; i < count; ++i) {
    auto& rec       = builder.append(Designer::Opcode::Nop);
    rec.operands[0] = pending[i].result;
    rec.operands[1] = pending[i].below;
    rec.operands[2] = pending[i].value;
    rec.operands[3] = pending[i].blend;
    rec.imm         = pending[i].channel;
  }
}

}
