// The part of the layer-stack composition program that each kind of effect emits.

#include "app/foundation/assetkind.h"
#include "app/foundation/texturechannel.h"
#include "designer/materialbytecode.h"
#include "designer/type.h"
#include "gpu/layerblend.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/layerstackbuilder.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "platform/core/fatalerror.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Paint {

using Value = LayerStackBuilder::Value;

// Gives each visible channel one texture register, from an image or a constant, then merges them
// all in one step. A hidden channel leaves its layerOut entry untouched.
int32_t FillEffect::compose(LayerStackBuilder& builder, const Layer& layer) const {
  const bool dx = directXNormals == 1;
  for(size_t c = 0; c < ChannelCount; ++c) {
    if(hide[c] != 0)
      continue;
    Value out;
    if(useImage[c] != 0) {
      out              = builder.newRegister(Designer::ValueClass::Texture);
      auto& load       = builder.append(Designer::Opcode::Image);
      load.operands[0] = out;
      // The index is taken before the push, so it is the one the image is about to get: with two
      // items present the load refers to item 2.
      load.item        = builder.items().size();
      load.imm4        = color[c];
      builder.items().push_back(image[c]);
      if(c == TextureChannel::Normal && dx) {
        const Value flipped = builder.newRegister(Designer::ValueClass::Texture);
        auto&       flip    = builder.append(Designer::Opcode::FlipNormals);
        flip.operands[0]    = flipped;
        flip.operands[1]    = out;
        out                 = flipped;
      }
    } else {
      Vec4 v = color[c];
      // A constant needs no FlipNormals instruction, as its y can be flipped right here: 0.25
      // becomes 0.75.
      if(c == TextureChannel::Normal && dx)
        v.y = 1.f - v.y;
      out           = builder.newRegister(Designer::ValueClass::Texture);
      auto& k       = builder.append(Designer::Opcode::Constant);
      k.operands[0] = out;
      k.imm4        = v;
    }
    builder.layerOut[c] = out;
  }
  emitLayerMerge(layer, builder, Designer::Opcode::MergeLayerProjected, transform);
  return LayerStackBuilder::Done;
}

// Works in one of two ways. A pass-through folder lets its children blend straight into the
// enclosing stack; any other composes them into a fresh stack and merges the result as if it were
// a single painted layer.
int32_t FolderEffect::compose(LayerStackBuilder& builder, const Layer& layer) const {
  bool passThrough = true;
  // Pass-through needs Normal blending at full opacity in every channel of the folder, and Normal
  // in every channel of its visible children, whose opacity may vary. One visible child with a
  // Multiply channel is enough to force a separate stack, while a hidden one does not count.
  for(const auto& ch : layer.channels)
    passThrough = passThrough && ch.blend == LayerBlend::Normal && ch.opacity == 1.f;
  for(const Layer& child : children) {
    if(child.hidden != 0)
      continue;
    for(const auto& ch : child.channels)
      passThrough = passThrough && ch.blend == LayerBlend::Normal;
  }

  const LayerStackBuilder::Channels saved = builder.current;
  if(!passThrough)
    builder.current = {};

  const Value savedMask       = builder.mask;
  const Value savedFolderMask = builder.folderMask;
  // Only a folder with a stack of its own takes its first child's channels unblended; the
  // children of a pass-through folder blend into the enclosing stack as its own layers do.
  const int32_t depthStep = passThrough ? 0 : 1;
  builder.folderDepth += depthStep;
  // The folder's own mask is handed to the children as folderMask, while `mask` is free to change
  // as they compose. Both are put back after the loop for the layers that follow.
  builder.folderMask = builder.mask;
  // Runs from the last child to the first, so that earlier children blend over later ones. Testing
  // before the decrement keeps the unsigned index from wrapping: three children give 2, 1, 0 and
  // an empty folder gives none.
  for(size_t i = children.size(); i-- > 0;) {
    if(children[i].hidden != 0)
      continue;
    if(const int32_t st = composeLayer(children[i], builder); st != 0)
      return st;
  }
  builder.folderDepth -= depthStep;
  builder.mask       = savedMask;
  builder.folderMask = savedFolderMask;

  if(passThrough) {
    // The children have already blended into the enclosing stack, so whatever they left in
    // layerOut must not be merged again.
    builder.clearLayerOut();
    return LayerStackBuilder::Done;
  }
  // The order matters: the children's stack is first taken as this layer's output, then the
  // enclosing stack returns as the merge target. Without the restore the folder would be merged
  // into its own result.
  builder.layerOut = builder.current;
  builder.current  = saved;
  emitLayerMerge(layer, builder, Designer::Opcode::MergeLayerPainted, UvTransform());
  return LayerStackBuilder::Done;
}

namespace {

// One argument's value as the reference a call passes: images load as textures, everything
// else becomes a constant of its own.
Value bindArgument(LayerStackBuilder& builder, const Designer::Argument& arg, const Variant& value) {
  auto constant = [&](const Vec4& v) {
    const Value r = builder.newRegister(Designer::ValueClass::Vector);
    auto&       k = builder.append(Designer::Opcode::Constant);
    k.operands[0] = r;
    k.imm4        = v;
    return r;
  };
  const Designer::Type* type = arg.type;
  if(type != nullptr && type->dimension == Designer::TypeDimension::Texture) {
    if(const ProjectItem* item = value.getItem(); item != nullptr && item->kind() == AssetKind::Image) {
      const Value r    = builder.newRegister(Designer::ValueClass::Texture);
      auto&       load = builder.append(Designer::Opcode::Image);
      load.operands[0] = r;
      load.item        = builder.items().size();
      builder.items().push_back(*item);
      return r;
    }
    // A texture argument without an image falls back to a flat colour, or to a default Vec4 when
    // the value holds no colour either.
    const Vec4* v = value.getVec4();
    return constant(v != nullptr ? *v : Vec4{});
  }
  // A missing type counts as 0 components and so ends in the fatal error, as does any count
  // outside 1 to 4. A value of the wrong kind is tolerated and binds as zero or a default Vec4.
  switch(type != nullptr ? type->components() : 0) {
  case 1: {
    float x = 0.f;
    if(const float* f = value.getFloat())
      x = *f;
    else if(const bool* on = value.getBool())
      x = *on ? 1.f : 0.f;
    // A scalar is repeated in all four components, so a bool that is on becomes 1, 1, 1, 1.
    return constant(Vec4{x, x, x, x});
  }
  case 2: {
    const Vec2* v = value.getVec2();
    return constant(v != nullptr ? Vec4{v->x, v->y, 0, 0} : Vec4{});
  }
  case 3: {
    const Vec3* v = value.getVec3();
    return constant(v != nullptr ? Vec4{v->x, v->y, v->z, 0} : Vec4{});
  }
  case 4: {
    const Vec4* v = value.getVec4();
    return constant(v != nullptr ? *v : Vec4{});
  }
  default:
    fatalError("invalid function parameter");
  }
}

}

// Binds the arguments, emits the call and gives a register to each channel the graph writes. The
// work happens inside visit, so the builder gets nothing from here when the material's bytecode
// cannot be visited.
int32_t NodeEffect::composeCall(LayerStackBuilder& builder) const {
  const int32_t visited = material.visit<Designer::MaterialBytecode>([&](const Designer::MaterialBytecode& code) {
    // Most graphs take few arguments: those bind without allocating.
    std::array<Value, 10> fixed;
    std::vector<Value>    spilled;
    const size_t          n = code.arguments.size();
    if(n > fixed.size())
      spilled.resize(n);
    // Taken after the resize, since growing the vector later would leave the span dangling. Ten
    // arguments still fit the array; eleven use the vector.
    const std::span<Value> values = n > fixed.size() ? std::span<Value>(spilled) : std::span<Value>(fixed.data(), n);
    for(size_t i = 0; i < n; ++i) {
      const Designer::Argument& arg = code.arguments[i];
      const auto                at  = arguments.find(uint32_t(arg.uniqId));
      // Declared outside the expression below because `value` may refer to it, and it has to live
      // until bindArgument has run.
      Variant                   scratch;
      const Variant& value = at != arguments.end() ? ofKind(at->second, arg.type, scratch) : arg.defaultValue;
      values[i]            = bindArgument(builder, arg, value);
    }
    builder.lastCall  = int64_t(builder.nextPosition());
    const size_t call = builder.emitCall(material, nullptr, values, builder.mask);
    for(size_t c = 0; c < TextureChannel::Count; ++c) {
      if(code.channelsWritten[c] == 0)
        continue;
      const Value r                            = builder.newRegister(Designer::ValueClass::Texture);
      // The call is looked up by index each time, so no reference has to survive changes to the
      // instruction list. Operand c is the output for channel c; channels the graph does not write
      // get no register.
      builder.instructions()[call].operands[c] = r;
      builder.layerOut[c]                      = r;
    }
  });
  if(visited == ProjectItem::Visited)
    return LayerStackBuilder::Done;
  // NotReady is kept apart from failure so that the caller can tell a graph that is still pending
  // from one that cannot be used.
  return visited == ProjectItem::NotReady ? LayerStackBuilder::NotReady : LayerStackBuilder::Failed;
}

int32_t NodeMaskEffect::compose(LayerStackBuilder& builder, const Layer&) const { return composeCall(builder); }

int32_t NodeMaterialEffect::compose(LayerStackBuilder& builder, const Layer& layer) const {
  if(const int32_t st = composeCall(builder); st != 0)
    return st;
  // Done right after the call, as any further composeCall, such as that of a node mask, overwrites
  // lastCall. The instruction keeps the effect's address, so the effect must outlive its use
  // there.
  builder.instructions()[size_t(builder.lastCall)].source = this;
  emitLayerMerge(layer, builder, Designer::Opcode::MergeLayerProjected, transform);
  return LayerStackBuilder::Done;
}

namespace {

Value effectTexture(LayerStackBuilder& builder, const Effect* effect, size_t channel) {
  const Value r   = builder.newRegister(Designer::ValueClass::Texture);
  auto&       ins = builder.append(Designer::Opcode::EffectTexture);
  ins.operands[0] = r;
  // The effect is identified by its address, so the program holds good only while that object
  // exists. The channel number travels as a float in the last component of imm4.
  ins.imm         = reinterpret_cast<uintptr_t>(effect);
  ins.imm4        = Vec4{0, 0, 0, float(channel)};
  return r;
}

}

int32_t PaintMaskEffect::compose(LayerStackBuilder& builder, const Layer&) const {
  builder.layerOut[0] = effectTexture(builder, this, 0);
  return LayerStackBuilder::Done;
}

int32_t PaintMaterialEffect::compose(LayerStackBuilder& builder, const Layer& layer) const {
  for(const uint8_t c : TextureChannel::Paintable)
    builder.layerOut[c] = effectTexture(builder, this, c);
  const Value n                            = builder.newRegister(Designer::ValueClass::Texture);
  auto&       d2n                          = builder.append(Designer::Opcode::DisplacementToNormal);
  d2n.operands[0]                          = n;
  // Must follow the loop, which fills the displacement entry read here. The normal is derived from
  // it, and replaces anything the loop put in the normal channel.
  d2n.operands[1]                          = builder.layerOut[TextureChannel::Displacement];
  builder.layerOut[TextureChannel::Normal] = n;
  emitLayerMerge(layer, builder, Designer::Opcode::MergeLayerPainted, UvTransform());
  return LayerStackBuilder::Done;
}

}
