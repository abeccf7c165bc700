/*
 * Executes the filter instructions of a material graph, turning register values into textures or
 * constants and drawing the result into a target bound to the destination register. execFilter
 * selects the pass by opcode and handles the simple ones itself, while levels, transform2d and
 * tileSampler choose between several routes or combine more inputs. The target's size and format
 * come from the inputs, the run's format or the larger of both, depending on the filter. An opcode
 * outside this group gives Failed.
 */
#include "compiler/materialexec.h"

#include "app/foundation/truncate.h"
#include "compiler/materialmath.h"

#include <algorithm>
#include <cmath>

// The filters: passes over input textures (blurs, warps, height to normal, levels, 2-D
// transform, curvature, mirror, flip, polar remaps, gradient map and the tile sampler).

namespace {

using Designer::Opcode;
using Designer::ValueId;
using Vec4 = GpuValue::Vec4;

// One component of levels: v mapped from [low, high] around mid onto [outLow, outHigh].
float levelsValue(float v, float low, float mid, float high, float outLow, float outHigh) {
  // Three compare-and-swap steps sort the points, so their order in the input does not matter:
  // 0.8, 0.5, 0.2 becomes 0.5, 0.8, 0.2, then 0.5, 0.2, 0.8, then 0.2, 0.5, 0.8.
  if(low > mid)
    std::swap(low, mid);
  if(mid > high)
    std::swap(mid, high);
  if(low > mid)
    std::swap(low, mid);
  float t = 0;
  // Values below mid fill the lower half of the range and the rest the upper half. With points 0,
  // 0.25 and 1, v = 0.5 gives 0.25 * 0.5 / 0.75 + 0.5, about 0.667. A half of zero width would
  // divide by zero, so it yields its end value, 0 or 1.
  if(v < mid)
    t = mid == low ? 0.f : (v - low) * 0.5f / (mid - low);
  else
    t = high == mid ? 1.f : (v - mid) * 0.5f / (high - mid) + 0.5f;
  // The output pair is not sorted, so outLow above outHigh inverts the result.
  return outLow + (outHigh - outLow) * MaterialMath::saturate(t);
}

}

// `next` is read by TileSampler alone, which needs two further records behind the instruction.
int32_t MaterialExec::execFilter(RunContext& rc, const Instruction& ins, const Instruction* next) {
  const ValueId dst = ins.operands[0];
  const auto    c   = [&](size_t slot) { return value(ins.operands[slot]).toConstant(*this); };
  const auto    t   = [&](size_t slot) { return value(ins.operands[slot]).toTexture(*this); };
  // A target of the texture's own format and size.
  const auto like = [&](const Tempest::Texture2d& x) -> RenderTarget& {
    return targetFor(dst, x.format(), x.w(), x.h());
  };
  const uint32_t runW = uint32_t(rc.runFormat.width);
  const uint32_t runH = uint32_t(rc.runFormat.height);

  switch(ins.op) {
  case Opcode::GradientMap: {
    const Tempest::Texture2d v = t(1), ramp = t(2);
    // The ramp supplies the format, since its colours are what gets written, and the run supplies
    // the size.
    gradientMap(targetFor(dst, ramp.format(), runW, runH), v, ramp);
    break;
  }
  case Opcode::DirectionalBlur: {
    const Tempest::Texture2d src       = t(1);
    const Vec4               intensity = c(2), rotation = c(3);
    // Rotation is passed before intensity, the reverse of their operand slots.
    blur(like(src), src, rotation[0], intensity[0]);
    break;
  }
  case Opcode::SlopeBlur: {
    const Vec4               kind = c(1);
    const Tempest::Texture2d src = t(2), map = t(3);
    const Vec4               intensity = c(4);
    slope(like(src), truncToInt32(kind[0]), src, map, intensity[0]);
    break;
  }
  case Opcode::DirectionalWarp: {
    const Tempest::Texture2d src = t(1), intensityMap = t(2);
    const Vec4               global = c(3), multiply = c(5);
    // Kept as a register value instead of being converted, because its kind picks the pass: a
    // texture supplies varying angles to dwarpNu, a constant gives one angle to dwarp.
    GpuValue&                rotation = value(ins.operands[4]);
    if(rotation.isTexture()) {
      const Tempest::Texture2d angles = rotation.texture();
      dwarpNu(like(src), src, intensityMap, global[0], angles, multiply[0]);
    } else {
      dwarp(like(src), src, intensityMap, global[0], rotation.toConstant(*this)[0], multiply[0]);
    }
    break;
  }
  case Opcode::Warp: {
    const Tempest::Texture2d src = t(1), map = t(2);
    const Vec4               intensity = c(3);
    // Each side takes the larger of the two inputs: a 512 by 256 source with a 256 by 1024 map
    // draws at 512 by 1024.
    warp(targetFor(dst, src.format(), std::max(src.w(), map.w()), std::max(src.h(), map.h())), src, map, intensity[0]);
    break;
  }
  case Opcode::HeightToNormal: {
    const Tempest::Texture2d src       = t(1);
    const Vec4               intensity = c(2);
    // Four 16-bit components are requested whatever the source has, so an 8-bit height map does
    // not limit the normals to 8 bits.
    h2n(targetFor(dst, textureFormatFor(ctx.attachmentFormats, 4, 16, false), src.w(), src.h()), src, intensity[0]);
    break;
  }
  case Opcode::Levels:
    levels(ins);
    break;
  case Opcode::Transform2d:
    transform2d(rc, ins);
    break;
  case Opcode::Curvature: {
    const Tempest::Texture2d src = t(1), mask = t(2);
    const Vec4               intensity = c(3);
    curvature(like(src), src, mask, intensity[0]);
    break;
  }
  case Opcode::Mirror: {
    const Tempest::Texture2d src = t(1);
    const Vec4               x = c(2), invertX = c(3), y = c(4), invertY = c(5);
    // Each axis mirrors when its invert input is 0.
    mirror(targetFor(dst, src.format(), runW, runH), src, x[0], std::abs(invertX[0]) < MaterialMath::Tolerance, y[0],
           std::abs(invertY[0]) < MaterialMath::Tolerance);
    break;
  }
  case Opcode::FlipNormals: {
    const Tempest::Texture2d src = t(1);
    flipNormals(like(src), src);
    break;
  }
  case Opcode::CartesianToPolar:
  case Opcode::PolarToCartesian: {
    const Tempest::Texture2d src  = t(1);
    // Both remaps draw into a square of the longer side: a 1024 by 512 source gives 1024 by 1024.
    // Components and depth stay those of the source.
    const uint32_t           side = std::max(src.w(), src.h());
    PixelFormat              f    = PixelFormat::fromTexture(src);
    f.width = f.height = int32_t(side);
    RenderTarget& out  = targetForFormat(dst, f);
    // Only the first direction reads through a mip copy; the other samples the source directly.
    if(ins.op == Opcode::CartesianToPolar)
      cartesianToPolar(out, mipCopy(0, src).texture());
    else
      polarToCartesian(out, src);
    break;
  }
  case Opcode::TileSampler:
    // The run loop has checked that both records follow.
    tileSampler(rc, ins, next[0], next[1]);
    break;
  default:
    return Failed;
  }
  return Done;
}

// Takes the cheapest route the inputs allow: arithmetic without drawing when everything is
// constant, a register move when the parameters change nothing, one pass with constant parameters,
// or a pass that reads all parameters as textures.
void MaterialExec::levels(const Instruction& ins) {
  const ValueId dst            = ins.operands[0];
  GpuValue&     v              = value(ins.operands[1]);
  bool          paramsConstant = true;
  // Slots 2 to 6 hold low, mid, high, outLow and outHigh in that order; one texture among them
  // rules out the constant routes.
  for(size_t i = 2; i <= 6; ++i)
    paramsConstant &= !value(ins.operands[i]).isTexture();

  if(paramsConstant) {
    std::array<Vec4, 5> p;
    for(size_t i = 0; i < 5; ++i)
      p[i] = value(ins.operands[2 + i]).constantValue();
    if(!v.isTexture()) {
      // Both x and r are copies, so the input is fully read before constantResult prepares the
      // destination.
      const Vec4 x = v.constantValue();
      Vec4       r;
      for(size_t k = 0; k < 4; ++k)
        r[k] = levelsValue(x[k], p[0][k], p[1][k], p[2][k], p[3][k], p[4][k]);
      std::copy(r.begin(), r.end(), constantResult(dst));
      return;
    }
    // The comparison is exact, so a mid point of 0.5001 is drawn normally. Even a true identity is
    // moved only if the source register dies here; otherwise a later reader would find it gone.
    const bool identity = p[0] == Vec4{0, 0, 0, 0} && p[1] == Vec4{0.5f, 0.5f, 0.5f, 0.5f} &&
                          p[2] == Vec4{1, 1, 1, 1} && p[3] == Vec4{0, 0, 0, 0} && p[4] == Vec4{1, 1, 1, 1};
    if(identity && registers->diesHere(ins.operands[1])) {
      moveRegister(dst, ins.operands[1]);
      return;
    }
    const Tempest::Texture2d src = v.texture();
    // Unqualified, the name would be looked up in MaterialExec first and find this method, which
    // takes an instruction.
    GpuExec::levels(targetFor(dst, src.format(), src.w(), src.h()), src, p[0], p[1], p[2], p[3], p[4]);
    return;
  }

  std::array<Tempest::Texture2d, 6> tex;
  // Starts from zeros, so the target format is decided by the six inputs alone.
  PixelFormat                       f{0, 0, 0, 0, false};
  for(size_t i = 0; i < 6; ++i) {
    // Constants among the inputs become textures too, which lets a single pass serve every mix of
    // constant and varying parameters.
    tex[i] = value(ins.operands[1 + i]).toTexture(*this);
    f      = PixelFormat::max(f, PixelFormat::fromTexture(tex[i]));
  }
  levelsNu(targetForFormat(dst, f), tex[0], tex[1], tex[2], tex[3], tex[4], tex[5]);
}

void MaterialExec::transform2d(RunContext& rc, const Instruction& ins) {
  const Tempest::Texture2d source     = value(ins.operands[1]).toTexture(*this);
  const bool               clampEdges = truncToInt32(value(ins.operands[2]).toConstant(*this)[0]) != 0;
  const Vec4               offset     = value(ins.operands[3]).toConstant(*this);
  const Vec4               scale      = value(ins.operands[4]).toConstant(*this);
  const Vec4               rotation   = value(ins.operands[5]).toConstant(*this);
  const Tempest::Texture2d background = value(ins.operands[6]).toTexture(*this);

  PixelFormat f     = PixelFormat::max(PixelFormat::fromTexture(background), PixelFormat::fromTexture(source));
  // The result is never smaller than the run: a 256 source over a 512 background in a 1024 run
  // draws at 1024, while a 2048 background raises it to 2048.
  f.width           = std::max(f.width, rc.runFormat.width);
  f.height          = std::max(f.height, rc.runFormat.height);
  RenderTarget& out = targetForFormat(ins.operands[0], f);

  // NaN counts as non-zero here.
  if(scale[0] != 0.f && scale[1] != 0.f) {
    // Shrinking samples the mip chain, so that detail averages instead of aliasing.
    const Tempest::Texture2d src = scale[0] < 1.f || scale[1] < 1.f ? mipCopy(0, source).texture() : source;
    transform(out, src, Vec2{offset[0], offset[1]}, Vec2{scale[0], scale[1]}, rotation[0], clampEdges, background);
  } else {
    // A zero scale on either axis leaves no area for the source, so the background alone is the
    // result.
    copyTexture(out, background);
  }
}

// The instruction carries the settings, mapRecord the seven map textures and sourceRecord up to
// four pattern textures. maps[6] is the background, passed apart from the six that form TileMaps.
void MaterialExec::tileSampler(RunContext& rc, const Instruction& ins, const Instruction& mapRecord,
                               const Instruction& sourceRecord) {
  const auto                        tex = [&](const ValueId& v) { return value(v).toTexture(*this); };
  std::array<Tempest::Texture2d, 7> maps;
  for(size_t i = 0; i < 7; ++i)
    maps[i] = tex(mapRecord.operands[i]);
  // Bounds the loop over sourceRecord's operands, whatever count imm holds.
  const size_t                    count = std::min<uint64_t>(ins.imm, 4);
  std::vector<Tempest::Texture2d> sources;
  for(size_t i = 0; i < count; ++i)
    sources.push_back(tex(sourceRecord.operands[i]));

  PixelFormat f = PixelFormat::fromTexture(maps[3]);
  for(const auto& s : sources)
    f = PixelFormat::max(f, PixelFormat::fromTexture(s));
  f                 = PixelFormat::max(f, PixelFormat::fromTexture(maps[3]));
  f                 = PixelFormat::max(f, PixelFormat::fromTexture(maps[6]));
  // As in transform2d, the run's size is a lower limit and larger inputs raise it.
  f.width           = std::max(f.width, rc.runFormat.width);
  f.height          = std::max(f.height, rc.runFormat.height);
  RenderTarget& out = targetForFormat(ins.operands[0], f);

  const Vec4 counts = value(ins.operands[1]).toConstant(*this);
  // Without a positive count on both axes there are no tiles to place. The background is copied
  // and the mip copies below are not made.
  if(counts[0] <= 0.f || counts[1] <= 0.f) {
    copyTexture(out, maps[6]);
    return;
  }
  const Vec4 blend    = value(ins.operands[2]).toConstant(*this);
  const Vec4 scaleMax = value(ins.operands[3]).toConstant(*this);
  // Done after the format was worked out from the untouched sources. Sources of one pixel need no
  // chain and stay as they are.
  for(size_t i = 0; i < sources.size(); ++i)
    if(sources[i].w() != 1 || sources[i].h() != 1)
      sources[i] = mipCopy(i, sources[i]).texture();
  const TileMaps tileMaps{maps[0], maps[1], maps[2], maps[3], maps[4], maps[5]};
  GpuExec::tileSampler(out, Vec2{counts[0], counts[1]}, truncToInt32(blend[0]), scaleMax[0], tileMaps, maps[6],
                       sources);
}
