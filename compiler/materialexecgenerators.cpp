/*
 * Produces values for instructions that load an image, split or merge channels, or draw a
 * procedural pattern from constant settings. Each method writes to the register named by operand
 * 0, either as a constant or through a render target. Images keep their own size, generators take
 * the run's size apart from the linear gradient, and channel operations follow their inputs.
 * execImage can ask for another attempt while an item is not ready; the other two finish at once
 * or, for an unknown generator, fail.
 */
#include "compiler/materialexec.h"

#include "app/foundation/truncate.h"
#include "compiler/materialmath.h"

#include <algorithm>
#include <cmath>

// Images, channel splits and merges, and the generators that draw at the run's size without
// an input texture.

namespace {

using Designer::Opcode;
using Designer::ValueId;
using Vec4 = GpuValue::Vec4;

// Everything else, two-channel formats included, is treated by execImage as having four
// components.
bool isSingleChannel(Tempest::TextureFormat f) {
  return f == Tempest::TextureFormat::R8 || f == Tempest::TextureFormat::R16 || f == Tempest::TextureFormat::R32F;
}

}

int32_t MaterialExec::execImage(RunContext& rc, const Instruction& ins) {
  const ValueId dst = ins.operands[0];
  // The starting value also covers an index outside the item table, which then ends in the
  // fallback colour like a failed load.
  int32_t       r   = ProjectItem::NothingToVisit;
  if(ins.item < rc.items.size()) {
    // The copy is drawn inside the visit, while the image is lent, so the register does not depend
    // on the item afterwards.
    r = rc.items[ins.item].visit<Tempest::Texture2d>([&](Tempest::Texture2d& image) {
      const auto format = textureFormatFor(ctx.attachmentFormats, isSingleChannel(image.format()) ? 1 : 4,
                                           bitsOfTextureFormat(image), isFloatTextureFormat(image));
      copyTexture(targetFor(dst, format, image.w(), image.h()), image);
    });
  }
  if(r == ProjectItem::Visited)
    return Done;
  // Tested before the fallback, so an image still loading does not leave the fallback colour as
  // its result.
  if(r == ProjectItem::NotReady)
    return TryAgain;

  // A failed image stands as its fallback colour.
  const Vec4 colour = {ins.imm4.x, ins.imm4.y, ins.imm4.z, ins.imm4.w};
  // A shared target is borrowed when solidColor has one for this colour; on null the register gets
  // a target of its own.
  if(const RenderTarget* shared = solidColor(colour)) {
    value(dst).setTexture(&shared->texture());
    return Done;
  }
  RenderTarget t(device, ctx.attachmentFormats, PixelFormat::fromColor(colour));
  clear(t, colour);
  value(dst).setAttachment(std::move(t));
  return Done;
}

// Both operations avoid drawing when their inputs are constants. Only Channel is told apart by
// opcode; anything else that arrives is handled as a merge.
int32_t MaterialExec::execChannels(RunContext&, const Instruction& ins) {
  const ValueId dst = ins.operands[0];
  if(ins.op == Opcode::Channel) {
    // The low byte selects the component. An index of 4 or more reads as 0, on the constant route
    // and in the cleared target alike.
    const uint8_t k = uint8_t(ins.imm & 0xff);
    GpuValue&     x = value(ins.operands[1]);
    if(!x.isTexture()) {
      const float c = k < 4 ? x.constantValue()[k] : 0.f;
      // The value fills all four components, so a later reader gets it whichever component it
      // takes.
      std::fill_n(constantResult(dst), 4, c);
      return Done;
    }
    const Tempest::Texture2d src = x.texture();
    PixelFormat              f   = PixelFormat::fromTexture(src);
    f.components                 = 1;
    RenderTarget& t              = targetForFormat(dst, f);
    if(k < 4)
      splitChannel(t, src, k);
    else
      clear(t, {0, 0, 0, 0});
    return Done;
  }

  // Merge RGBA: the first component of each input.
  std::array<GpuValue*, 4> in;
  bool                     constant = true;
  for(size_t i = 0; i < 4; ++i) {
    in[i] = &value(ins.operands[1 + i]);
    constant &= !in[i]->isTexture();
  }
  if(constant) {
    float* c = constantResult(dst);
    for(size_t i = 0; i < 4; ++i)
      c[i] = in[i]->constantValue()[0];
    return Done;
  }
  std::array<Tempest::Texture2d, 4> t;
  PixelFormat                       f;
  for(size_t i = 0; i < 4; ++i) {
    t[i] = in[i]->toTexture(*this);
    f    = PixelFormat::max(f, PixelFormat::fromTexture(t[i]));
  }
  const RenderTarget*      zero = solidColor({0, 0, 0, 0});
  const Tempest::Texture2d z    = zero != nullptr ? zero->texture() : Tempest::Texture2d();
  // Compares with the shared zero texture itself, not with pixel contents: another texture that
  // happens to be black is not recognised. Without a shared one the answer is false and more
  // components are kept.
  const auto               isZ  = [&](const Tempest::Texture2d& x) { return !z.isEmpty() && x == z; };
  // Fewer components save memory. Four equal inputs need 1; a, b, 0, 0 need 2; a, b, c, 0 need 3;
  // but a, b, 0, d needs 4, because the last input is in use.
  if(t[0] == t[1] && t[1] == t[2] && t[2] == t[3])
    f.components = 1;
  else if(isZ(t[2]))
    f.components = isZ(t[3]) ? 2 : 4;
  else
    f.components = isZ(t[3]) ? 3 : 4;
  mergeRgba(targetForFormat(dst, f), t[0], t[1], t[2], t[3]);
  return Done;
}

// Settings are read as constants, so a texture in such a slot does not vary the pattern across the
// image.
int32_t MaterialExec::execGenerator(RunContext& rc, const Instruction& ins) {
  const ValueId  dst = ins.operands[0];
  const uint32_t w   = uint32_t(rc.runFormat.width);
  const uint32_t h   = uint32_t(rc.runFormat.height);
  const auto     c   = [&](size_t slot) { return value(ins.operands[slot]).toConstant(*this); };
  const auto     xy  = [](const Vec4& v) { return Vec2{v[0], v[1]}; };
  const auto&    fmt = ctx.attachmentFormats;
  // Noises, cells, shapes and polygons: one 16-bit channel.
  const auto grey = [&]() -> RenderTarget& { return targetFor(dst, textureFormatFor(fmt, 1, 16, false), w, h); };

  switch(ins.op) {
  case Opcode::TexCoord:
    // Only a 16-bit run gets 16-bit coordinates; any other depth gets 8. callAsPipeline predicts
    // the same and must change together with this.
    uv(targetFor(dst, textureFormatFor(fmt, 4, rc.runFormat.bits == 16 ? 16 : 8, false), w, h));
    break;
  case Opcode::Perlin: {
    const Vec4 s = c(1), d = c(2);
    perlin(grey(), xy(s), d[0]);
    break;
  }
  case Opcode::Simplex: {
    const Vec4 s = c(1), d = c(2);
    simplex(grey(), xy(s), d[0]);
    break;
  }
  case Opcode::WNoise:
    wnoise(grey(), c(1)[0]);
    break;
  case Opcode::BNoise:
    bnoise(grey(), c(1)[0]);
    break;
  case Opcode::ANoise: {
    const Vec4 a = c(1), r = c(2), d = c(3);
    // The second setting is a switch: above 0 is on, while 0, negative values and NaN are off.
    anoise(grey(), xy(a), r[0] > 0.f, d[0]);
    break;
  }
  case Opcode::Cells1: {
    const Vec4 s = c(1), d = c(2);
    cells1(grey(), xy(s), d[0]);
    break;
  }
  case Opcode::Cells2: {
    const Vec4 s = c(1), e = c(2), d = c(3);
    cells2(grey(), xy(s), e[0], d[0]);
    break;
  }
  case Opcode::Cells3: {
    const Vec4 s = c(1), d = c(2);
    cells3(grey(), xy(s), d[0]);
    break;
  }
  case Opcode::Crystal: {
    const Vec4 s = c(1), d = c(2);
    crystal1(grey(), xy(s), d[0]);
    break;
  }
  case Opcode::GradientLinear: {
    const Vec4     tiling = c(1), position = c(2);
    const int32_t  mode = truncToInt32(c(3)[0]);
    // The gradient varies along one axis only, so it is drawn one pixel thick and at most 256
    // long: a 2048 wide run gives 256 by 1, or 1 by 256 when it runs along v.
    const uint32_t gw   = std::min(w, 256u);
    const uint32_t gh   = std::min(h, 256u);
    // 0 or 180 degrees run along u, 90 and 270 along v.
    const bool alongU = (mode & ~2) == 0;
    gradientLinear(targetFor(dst, textureFormatFor(fmt, 1, 8, false), alongU ? gw : 1, alongU ? 1 : gh), tiling[0],
                   position[0], float(mode));
    break;
  }
  case Opcode::Shape: {
    const Vec4    pattern = c(1), tiling = c(2), scale = c(3), size = c(4), rotation = c(5);
    // Adding 0.5 rounds to the nearest pattern: 2.6 becomes 3. Results outside 0 to 6 select
    // pattern 0.
    const int32_t k = truncToInt32(pattern[0] + 0.5f);
    shape(grey(), k >= 0 && k <= 6 ? k : 0, xy(tiling), scale[0], xy(size), rotation[0]);
    break;
  }
  case Opcode::Polygon: {
    const Vec4    sides = c(1), explode = c(2), gradient = c(3), rotation = c(4), scale = c(5);
    const int32_t m = truncToInt32(gradient[0]);
    // Sides are cut, not rounded, so 5.9 draws five. A gradient mode other than 1 or 2 counts as
    // 0.
    polygon(grey(), truncToInt32(sides[0]), explode[0], m == 1 || m == 2 ? m : 0, rotation[0], scale[0]);
    break;
  }
  case Opcode::PixelNoise: {
    const Vec4 size = c(1), disorder = c(2), rgba = c(3);
    // A count below one cell, or NaN, is one cell.
    const auto cells = [](float v) {
      // Cuts to whole cells, so 3.7 gives 3; NaN fails the comparison below and becomes 1.
      const float f = std::floor(v);
      return f >= 1.f ? f : 1.f;
    };
    // Decides the target's component count and the pass's mode together, so the two cannot
    // disagree. Negative values mean grey.
    const bool colour = rgba[0] > MaterialMath::Tolerance;
    pixelRand(targetFor(dst, textureFormatFor(fmt, colour ? 4 : 1, 16, false), w, h),
              Vec2{cells(size[0]), cells(size[1])}, disorder[0], colour);
    break;
  }
  case Opcode::FractalNoise: {
    const Vec4 roughness = c(1), opacity = c(2), minLevel = c(3), maxLevel = c(4), disorder = c(5);
    fractNoise(grey(), roughness[0], opacity[0], truncToInt32(minLevel[0]), truncToInt32(maxLevel[0]), disorder[0]);
    break;
  }
  default:
    return Failed;
  }
  return Done;
}
