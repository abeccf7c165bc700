// The node-kernel passes of GpuExec: per-pixel maths, comparisons, channel operations, filters,
// warps and generators.
#include "gpu/gpuexec.h"

#include "app/foundation/truncate.h"
#include "gpu/kernelparams.h"
#include "platform/core/fatalerror.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace Tempest;
namespace KP = KernelParams;

namespace {

// Records the node kernels, mostly as one fullscreen draw each: a method picks a pipeline, puts
// its parameters into a KernelParams block and passes both on with the input textures. unary,
// binary and withConstant carry the plain maths and comparisons, and generate serves the patterns
// that need no input. Parameters are converted or limited here, before the program sees them:
// turns become radians, scales are clamped and empty shapes become a clear. Two methods do more:
// tileSampler draws one quad per copy over a background, and runProgram executes a compiled
// program at once and reads back the format of its result.
constexpr float TwoPi = 6.28318531f;

KP::Vec2 sizeOf(const Texture2d& t) { return {float(t.w()), float(t.h())}; }

}

void GpuExec::unary(Target target, const RenderPipeline& p, const Texture2d& x) {
  drawTextures(target, {x}, p, Sampler::trillinear(), false);
}

void GpuExec::binary(Target target, const RenderPipeline& p, const Texture2d& a, const Texture2d& b) {
  drawTextures(target, {a, b}, p, Sampler::trillinear(), false);
}

// The texture is the first input and the constant travels in the parameter block, whichever side
// of the operation the constant was on. Callers with the constant on the left must therefore pick
// a program that accounts for it.
void GpuExec::withConstant(Target target, const RenderPipeline& p, const Texture2d& t, const Vec4& c) {
  drawFullscreen(target, {t}, KP::Constant{c}, p, Sampler::trillinear(), false);
}

void GpuExec::abs(Target target, const Texture2d& x) { unary(target, pipelines.abs_pipe, x); }
void GpuExec::ceil(Target target, const Texture2d& x) { unary(target, pipelines.ceil_pipe, x); }
void GpuExec::floor(Target target, const Texture2d& x) { unary(target, pipelines.floor_pipe, x); }
void GpuExec::fract(Target target, const Texture2d& x) { unary(target, pipelines.fract_pipe, x); }
void GpuExec::cos(Target target, const Texture2d& x) { unary(target, pipelines.cos_pipe, x); }
void GpuExec::sin(Target target, const Texture2d& x) { unary(target, pipelines.sin_pipe, x); }
void GpuExec::sqrt(Target target, const Texture2d& x) { unary(target, pipelines.sqrt_pipe, x); }
void GpuExec::normalize(Target target, const Texture2d& x) { unary(target, pipelines.nor_pipe, x); }
void GpuExec::all(Target target, const Texture2d& x) { unary(target, pipelines.all_pipe, x); }
void GpuExec::any(Target target, const Texture2d& x) { unary(target, pipelines.any_pipe, x); }
void GpuExec::flipNormals(Target target, const Texture2d& x) { unary(target, pipelines.flipnormals_pipe, x); }
void GpuExec::cartesianToPolar(Target target, const Texture2d& src) {
  unary(target, pipelines.cartesian_2_polar_pipe, src);
}
void GpuExec::polarToCartesian(Target target, const Texture2d& src) {
  unary(target, pipelines.polar_2_cartesian_pipe, src);
}

void GpuExec::splitChannel(Target target, const Texture2d& x, int channel) {
  const RenderPipeline* p[] = {&pipelines.split_r_pipe, &pipelines.split_g_pipe, &pipelines.split_b_pipe,
                               &pipelines.split_a_pipe};
  // An unknown channel draws nothing, so the target keeps what it held.
  if(channel < 0 || channel > 3)
    return;
  unary(target, *p[channel], x);
}

void GpuExec::uv(Target target) { drawTextures(target, {}, pipelines.uv_pipe, Sampler::nearest(), false); }

// The commutative operations run their texture-constant program either way round.
#define ZORVA_COMMUTATIVE(op, tt, tc)                                                                                  \
  void GpuExec::op(Target target, const Texture2d& a, const Texture2d& b) { binary(target, pipelines.tt, a, b); }      \
  void GpuExec::op(Target target, const Texture2d& a, const Vec4& b) { withConstant(target, pipelines.tc, a, b); }     \
  void GpuExec::op(Target target, const Vec4& a, const Texture2d& b) { withConstant(target, pipelines.tc, b, a); }

// Each use defines three overloads. With the constant on the left the arguments are exchanged,
// which is valid only because a op b equals b op a; an operation such as sub must not be added
// here.
ZORVA_COMMUTATIVE(add, add_pipe, add_f_pipe)
ZORVA_COMMUTATIVE(mul, mul_pipe, mul_f_pipe)
ZORVA_COMMUTATIVE(dot, dot_pipe, dot_f_pipe)
ZORVA_COMMUTATIVE(diff, diff_pipe, diff_f_pipe)
ZORVA_COMMUTATIVE(eq, eq_pipe, eq_f_pipe)
ZORVA_COMMUTATIVE(neq, neq_pipe, neq_f_pipe)
#undef ZORVA_COMMUTATIVE

void GpuExec::sub(Target target, const Texture2d& a, const Texture2d& b) { binary(target, pipelines.sub_pipe, a, b); }
void GpuExec::sub(Target target, const Texture2d& a, const Vec4& b) {
  withConstant(target, pipelines.sub_tf_pipe, a, b);
}
// Subtraction depends on the order, so the constant on the left has a program of its own. The
// arguments are exchanged only to fit withConstant; the program still computes constant minus
// texture.
void GpuExec::sub(Target target, const Vec4& a, const Texture2d& b) {
  withConstant(target, pipelines.sub_ft_pipe, b, a);
}

void GpuExec::div(Target target, const Texture2d& a, const Texture2d& b) { binary(target, pipelines.div_pipe, a, b); }
void GpuExec::div(Target target, const Texture2d& a, const Vec4& b) {
  withConstant(target, pipelines.div_tf_pipe, a, b);
}
// As with sub, a separate program divides the constant by the texture although the texture is
// passed first.
void GpuExec::div(Target target, const Vec4& a, const Texture2d& b) {
  withConstant(target, pipelines.div_ft_pipe, b, a);
}

// There is no program for "greater" of two textures: it is "less" with the inputs exchanged, and a
// constant on the left turns into the opposite comparison with the texture on the left.
void GpuExec::less(Target target, const Texture2d& a, const Texture2d& b) { binary(target, pipelines.less_pipe, a, b); }
void GpuExec::less(Target target, const Texture2d& a, const Vec4& b) {
  withConstant(target, pipelines.less_tf_pipe, a, b);
}
// c < x is the same as x > c: for c = 0.5 and a texel of 0.7 both hold.
void GpuExec::less(Target target, const Vec4& a, const Texture2d& b) {
  withConstant(target, pipelines.greater_tf_pipe, b, a);
}

void GpuExec::leq(Target target, const Texture2d& a, const Texture2d& b) { binary(target, pipelines.leq_pipe, a, b); }
void GpuExec::leq(Target target, const Texture2d& a, const Vec4& b) {
  withConstant(target, pipelines.leq_tf_pipe, a, b);
}
// c <= x becomes x >= c, so equal values still pass.
void GpuExec::leq(Target target, const Vec4& a, const Texture2d& b) {
  withConstant(target, pipelines.geq_tf_pipe, b, a);
}

// a > b is computed as b < a, hence the exchanged textures.
void GpuExec::greater(Target target, const Texture2d& a, const Texture2d& b) {
  binary(target, pipelines.less_pipe, b, a);
}
void GpuExec::greater(Target target, const Texture2d& a, const Vec4& b) {
  withConstant(target, pipelines.greater_tf_pipe, a, b);
}
// c > x becomes x < c.
void GpuExec::greater(Target target, const Vec4& a, const Texture2d& b) {
  withConstant(target, pipelines.less_tf_pipe, b, a);
}

// a >= b is computed as b <= a, which keeps equality true.
void GpuExec::geq(Target target, const Texture2d& a, const Texture2d& b) { binary(target, pipelines.leq_pipe, b, a); }
void GpuExec::geq(Target target, const Texture2d& a, const Vec4& b) {
  withConstant(target, pipelines.geq_tf_pipe, a, b);
}
// c >= x becomes x <= c.
void GpuExec::geq(Target target, const Vec4& a, const Texture2d& b) {
  withConstant(target, pipelines.leq_tf_pipe, b, a);
}

// The binding order is the channel order, so exchanging two textures here exchanges two channels
// of the result.
void GpuExec::mergeRgba(Target target, const Texture2d& r, const Texture2d& g, const Texture2d& b, const Texture2d& a) {
  drawTextures(target, {r, g, b, a}, pipelines.merge_rgba_pipe, Sampler::trillinear(), false);
}

void GpuExec::stackAbove(Target target, const Texture2d& below, const Texture2d& overBlack,
                         const Texture2d& overWhite) {
  drawTextures(target, {below, overBlack, overWhite}, pipelines.stack_above_pipe, Sampler::trillinear(), false);
}

void GpuExec::mix(Target target, const Texture2d& a, const Texture2d& b, float factor) {
  drawFullscreen(target, {a, b}, KP::Opacity{factor}, pipelines.mix_pipe, Sampler::trillinear(), false);
}

void GpuExec::premultiply(Target target, const Texture2d& x, float factor) {
  drawFullscreen(target, {x}, KP::Opacity{factor}, pipelines.premul_pipe, Sampler::trillinear(), true);
}

void GpuExec::gradientMap(Target target, const Texture2d& value, const Texture2d& gradient) {
  Sampler s = Sampler::bilinear();
  // Without clamping, a value near 0 or 1 would be filtered together with the opposite end of the
  // gradient. The same sampler is handed over for both inputs.
  s.uClamp = s.vClamp = ClampMode::ClampToEdge;
  drawTextures(target, {value, gradient}, pipelines.gradient_map_pipe, s, false);
}

namespace {

// A blur radius in pixels: a fraction (up to 0.1) of the half of the larger side.
float blurRadius(float radius, const Texture2d& src) {
  // A radius of 0.05 on a 2048 x 1024 source gives 0.05 * 0.5 * 2048 = 51.2 pixels. Anything above
  // 0.1 stops at 102.4 there, and a negative radius becomes 0.
  return std::clamp(radius, 0.f, 0.1f) * 0.5f * float(std::max(src.w(), src.h()));
}

}

void GpuExec::blur(Target target, const Texture2d& src, float angle, float radius) {
  // The angle is in turns. Dividing by the width and the height makes the direction one pixel long
  // in texture coordinates: an angle of 0.25 gives about (0, 1 / height).
  const KP::Blur b = {{std::cos(TwoPi * angle) / float(src.w()), std::sin(TwoPi * angle) / float(src.h())},
                      blurRadius(radius, src)};
  drawFullscreen(target, {src}, b, pipelines.blur_pipe, Sampler::trillinear(), false);
}

void GpuExec::slope(Target target, int kind, const Texture2d& src, const Texture2d& map, float radius) {
  // Any kind other than 1 or 2 falls back to the plain slope blur.
  const RenderPipeline& p = kind == 1   ? pipelines.slopemin_pipe
                            : kind == 2 ? pipelines.slopemax_pipe
                                        : pipelines.slopeblur_pipe;
  // The radius follows the size of the source, not that of the slope map.
  drawFullscreen(target, {src, map}, KP::Radius{blurRadius(radius, src)}, p, Sampler::trillinear(), false);
}

void GpuExec::h2n(Target target, const Texture2d& height, float intensity) {
  drawFullscreen(target, {height}, KP::SizedIntensity{sizeOf(height), intensity}, pipelines.h2n_pipe,
                 Sampler::trillinear(), false);
}

// Unlike h2n, this reads the height with nearest sampling, so the program gets unfiltered texels.
void GpuExec::d2n(Target target, const Texture2d& height, float intensity) {
  drawFullscreen(target, {height}, KP::SizedIntensity{sizeOf(height), intensity}, pipelines.d2n_pipe,
                 Sampler::nearest(), false);
}

// Also the last step of bakeCurvature, which passes its normal bake as src and its position bake
// as mask. Nearest sampling keeps covered and empty texels from blending at the edge of the mask.
void GpuExec::curvature(Target target, const Texture2d& src, const Texture2d& mask, float intensity) {
  drawFullscreen(target, {src, mask}, KP::SizedIntensity{sizeOf(src), intensity}, pipelines.curvature_pipe,
                 Sampler::nearest(), false);
}

void GpuExec::warp(Target target, const Texture2d& src, const Texture2d& map, float intensity) {
  // The size sent is that of the map, not of the source, so the two may differ in resolution.
  drawFullscreen(target, {src, map}, KP::SizedIntensity{sizeOf(map), intensity}, pipelines.warp_pipe,
                 Sampler::trillinear(), false);
}

void GpuExec::dwarp(Target target, const Texture2d& src, const Texture2d& intensityMap, float gIntensity, float angle,
                    float angleMul) {
  // angleMul comes in turns and is sent in radians: 0.5 becomes about 3.14.
  drawFullscreen(target, {src, intensityMap}, KP::DirectionalWarp{gIntensity, angle, angleMul * TwoPi},
                 pipelines.dwarp_pipe, Sampler::trillinear(), false);
}

// Differs from dwarp in taking the angle from a third texture, so the direction can vary per
// pixel; angleMul scales it and is converted from turns to radians.
void GpuExec::dwarpNu(Target target, const Texture2d& src, const Texture2d& intensityMap, float gIntensity,
                      const Texture2d& angleMap, float angleMul) {
  drawFullscreen(target, {src, intensityMap, angleMap}, KP::MappedWarp{gIntensity, angleMul * TwoPi},
                 pipelines.dwarp_nu_pipe, Sampler::trillinear(), false);
}

void GpuExec::levels(Target target, const Texture2d& src, const Vec4& srcMin, const Vec4& srcMid, const Vec4& srcMax,
                     const Vec4& dstMin, const Vec4& dstMax) {
  drawFullscreen(target, {src}, KP::Levels{srcMin, srcMid, srcMax, dstMin, dstMax}, pipelines.levels_pipe,
                 Sampler::trillinear(), false);
}

// The per-pixel form of levels: the five bounds come from textures, bound after the source in the
// order in which levels lays out its constants.
void GpuExec::levelsNu(Target target, const Texture2d& src, const Texture2d& srcMin, const Texture2d& srcMid,
                       const Texture2d& srcMax, const Texture2d& dstMin, const Texture2d& dstMax) {
  drawTextures(target, {src, srcMin, srcMid, srcMax, dstMin, dstMax}, pipelines.levels_nu_pipe, Sampler::trillinear(),
               false);
}

void GpuExec::mirror(Target target, const Texture2d& src, float x, bool mirrorX, float y, bool mirrorY) {
  // The program gets the flags inverted: 0 mirrors along that axis and 1 leaves it alone.
  const KP::Mirror m = {x, mirrorX ? 0.f : 1.f, y, mirrorY ? 0.f : 1.f};
  drawFullscreen(target, {src}, m, pipelines.mirror_pipe, Sampler::trillinear(), false);
}

void GpuExec::transform(Target target, const Texture2d& src, const Vec2& offset, const Vec2& scale, float rotate,
                        bool clamp, const Texture2d& mate) {
  // The rotation comes in turns, so 0.25 is sent as about 1.57 radians. The clamp flag travels as
  // a float, 1 for on.
  const KP::Transform2d t = {offset, scale, rotate * TwoPi, clamp ? 1.f : 0.f};
  drawFullscreen(target, {src, mate}, t, pipelines.transform_pipe, Sampler::trillinear(), false);
}

namespace {

// Keeps at least one cell per axis. std::clamp needs its upper limit to be no smaller than the
// lower one, so maxX and maxY must be at least 1.
KP::Vec2 clampScale(const KP::Vec2& s, float maxX, float maxY) {
  return {std::clamp(s[0], 1.f, maxX), std::clamp(s[1], 1.f, maxY)};
}

}

void GpuExec::perlin(Target target, const Vec2& scale, float disorder) {
  generate(target, pipelines.perlin_pipe, KP::Lattice{clampScale(scale, 256, 256), disorder});
}

void GpuExec::simplex(Target target, const Vec2& scale, float disorder) {
  generate(target, pipelines.simplex_pipe, KP::Lattice{clampScale(scale, 256, 256), disorder});
}

// Cell patterns have at most one cell per pixel.
#define ZORVA_CELLS(op)                                                                                                \
  void GpuExec::op(Target target, const Vec2& scale, float disorder) {                                                 \
    const auto& a = target.attachment();                                                                               \
    generate(target, pipelines.op##_pipe, KP::Lattice{clampScale(scale, float(a.w()), float(a.h())), disorder});       \
  }
// The name given here also selects the pipeline, so cells1 uses cells1_pipe. On a target 1024
// wide, a horizontal scale of 5000 is cut to 1024.
ZORVA_CELLS(cells1)
ZORVA_CELLS(cells3)
ZORVA_CELLS(crystal1)
#undef ZORVA_CELLS

void GpuExec::cells2(Target target, const Vec2& scale, float eWidth, float disorder) {
  // The limit comes from the target's own size, as in the other cell patterns, so the same scale
  // can be cut on a small target and kept on a large one.
  const auto& a = target.attachment();
  generate(target, pipelines.cells2_pipe,
           KP::CellEdges{clampScale(scale, float(a.w()), float(a.h())), eWidth, disorder});
}

void GpuExec::anoise(Target target, const Vec2& scale, bool flip, float disorder) {
  const auto& a = target.attachment();
  generate(target, pipelines.anoise_pipe,
           KP::Anisotropic{clampScale(scale, float(a.w()), float(a.h())), disorder, flip ? 1 : 0});
}

void GpuExec::wnoise(Target target, float disorder) { generate(target, pipelines.wnoise_pipe, KP::Disorder{disorder}); }

void GpuExec::bnoise(Target target, float disorder) { generate(target, pipelines.bnoise_pipe, KP::Disorder{disorder}); }

void GpuExec::fractNoise(Target target, float rougness, float opacity, int levelA, int levelB, float disorder) {
  // The levels are put in ascending order, so 7 and 3 give the same noise as 3 and 7.
  const KP::FractalNoise b = {rougness, opacity, std::min(levelA, levelB), std::max(levelA, levelB), disorder};
  generate(target, pipelines.fract_noise_pipe, b);
}

void GpuExec::pixelRand(Target target, const Vec2& size, float disorder, bool rgba) {
  // The size is passed on unclamped, unlike the scales of the other lattice patterns.
  generate(target, rgba ? pipelines.rand_rgba_pipe : pipelines.randf_pipe, KP::Lattice{size, disorder});
}

void GpuExec::gradientLinear(Target target, float tiling, float position, float rotation) {
  generate(target, pipelines.gradient_lin_pipe, KP::LinearGradient{tiling, position, rotation});
}

void GpuExec::shape(Target target, int kind, const Vec2& tiling, float scale, const Vec2& size, float rotation) {
  // The position in this table is the shape's number, from 0 for the square to 6 for the pyramid.
  // A new shape needs an entry here and a wider range check below.
  const RenderPipeline* p[] = {&pipelines.square_pipe, &pipelines.disc_pipe,  &pipelines.paraboloid_pipe,
                               &pipelines.bell_pipe,   &pipelines.gauss_pipe, &pipelines.thorn_pipe,
                               &pipelines.pyramid_pipe};
  if(kind < 0 || kind > 6)
    fatalError("unreachable");
  const KP::Vec2 s = {size[0] * scale, size[1] * scale};
  // Either side at zero or below leaves nothing to draw. A size of (1, 0.5) at scale 0.5 gives
  // (0.5, 0.25) and passes, while a scale of 0 always ends here.
  if(s[0] <= 0 || s[1] <= 0) {
    clear(target, {0, 0, 0, 0});
    return;
  }
  generate(target, *p[kind], KP::Shape{tiling, s, rotation * TwoPi});
}

void GpuExec::polygon(Target target, int sides, float explode, int gradMode, float rotation, float scale) {
  // Fewer than three sides enclose no area, so the result is an empty map, as for a scale that is
  // not positive.
  if(sides < 3 || scale <= 0) {
    clear(target, {0, 0, 0, 0});
    return;
  }
  generate(target, pipelines.polygon_pipe,
           KP::Polygon{sides, std::max(explode, 0.f), gradMode, rotation * TwoPi, scale});
}

// Draws one quad for each cell and each cell in a margin around the tiling, blended over a copy of
// the background. Six parameter maps and up to four sources are bound once; only the cell's
// coordinates change between draws.
void GpuExec::tileSampler(Target target, const Vec2& tiling, int blend, float scaleMax, const TileMaps& maps,
                          const Texture2d& background, const Textures& sources) {
  if(sources.size() > 4)
    throw std::invalid_argument("the tile sampler takes at most four sources");
  // Copied before the checks below, so that a tiling with nothing to draw still returns the
  // background.
  copyTexture(target, background);

  // A graph file can hold any numbers: the copies drawn are bounded (at most 304 x 304), far
  // beyond what the editors offer (64 cells, a scale of 8), so no graph made there changes.
  const int gx = std::min(truncToInt32(tiling[0]), MaxTilingCells);
  const int gy = std::min(truncToInt32(tiling[1]), MaxTilingCells);
  // The negated comparison also catches a NaN scale. An empty source list must stop here, because
  // the pipeline index below is the number of sources minus one.
  if(gx < 1 || gy < 1 || sources.empty() || !(scaleMax > 0))
    return;

  // One program exists for each pair of blend mode and source count. The blend mode is clamped to
  // 0 to 3, so an unknown number still selects a valid row.
  const RenderPipeline& p       = pipelines.tiling[std::clamp(blend, 0, 3)][sources.size() - 1];
  const Sampler         smp     = Sampler::trillinear();
  auto&                 set     = descriptors(p);
  // The maps take bindings 0 to 5 in this order and the sources follow from 6; the tiling programs
  // depend on that layout.
  const Texture2d*      bound[] = {&maps.scale, &maps.displacement, &maps.rotation,
                                   &maps.color, &maps.mask,         &maps.distribution};
  for(size_t i = 0; i < 6; ++i)
    set.set(i, *bound[i], samplerFor(*bound[i], smp));
  for(size_t i = 0; i < sources.size(); ++i)
    set.set(6 + i, sources[i], samplerFor(sources[i], smp));

  // Copies can be up to sqrt(2) * scaleMax cells wide once rotated, plus one cell of displacement.
  const int r = int(std::min(std::sqrt(2.f) * scaleMax, float(MaxTilingReach - 1))) + 1;
  // With scaleMax = 1 the reach is int(1.41) + 1 = 2, provided MaxTilingReach is at least 3. A 4 x
  // 4 tiling then runs from -2 to 5 on both axes, 64 draws in place of 16, so copies centred
  // outside still reach in.
  submit([&](Encoder<CommandBuffer>& enc) {
    // Preserve keeps the background copied above; discarding it would leave the blend nothing to
    // work on.
    enc.setFramebuffer({{target.attachment(), AccessOp::Preserve}});
    for(int y = -r; y < gy + r; ++y)
      for(int x = -r; x < gx + r; ++x) {
        const KP::Tiling block = {{float(gx), float(gy)}, {float(x), float(y)}, scaleMax};
        // Set again for each copy, since the block carries the cell's coordinates. The copies are
        // drawn row by row, so where they overlap the later one is blended over the earlier.
        enc.setUniforms(p, set, &block, sizeof(block));
        enc.draw(ctx.quad);
      }
  });
}

// Draws the program into a new target and returns that target. The format is both input and
// output: it gives the size and the declared type, and when the type is deduced it is overwritten
// with what was found. The call blocks until the GPU has finished.
RenderTarget GpuExec::runProgram(const RenderPipeline& program, const std::vector<ProgramArgument>& args,
                                 PixelFormat& format) {
  if(args.size() > MaxProgramArguments)
    throw std::invalid_argument("a compiled program takes at most seven arguments");
  // Checked before the conversion to unsigned, where a width of -1 would turn into 4294967295.
  if(format.width <= 0 || format.height <= 0)
    throw std::invalid_argument("a compiled program draws into a target of at least one pixel");
  const uint32_t w = uint32_t(format.width);
  const uint32_t h = uint32_t(format.height);
  // The program runs on a command buffer of its own, after what the exec has recorded.
  settle();

  // The result is read back through the one-component rule, so a single channel counts as four
  // equal ones.
  const bool deduce = format.isFloat || format.bits > 16 || format.components != 1;
  // What is deduced must be what the program wrote, not what a narrower target kept of it: a
  // deduced result is drawn into 32-bit floats first (one channel when one is declared, as
  // that is all the result keeps) and stored into its own format afterwards.
  RenderTarget drawn =
      deduce ? RenderTarget(device, format.components == 1 ? TextureFormat::R32F : TextureFormat::RGBA32F, w, h)
             : RenderTarget(device, ctx.attachmentFormats, format);
  // Both stay empty when the declared format is taken as it is.
  StorageBuffer type;
  DescriptorSet typeSet;
  if(deduce) {
    // The deduction starts from the declared type. The order of float flag, components and bits
    // must match the order in which they are read back below.
    const int32_t init[3] = {format.isFloat ? 1 : 0, int32_t(format.components), int32_t(format.bits)};
    type                  = device.ssbo(BufferHeap::Readback, init, sizeof(init));
    typeSet               = device.descriptors(pipelines.type_deduce_pipe);
    typeSet.set(0, drawn.texture(), samplerFor(drawn.texture(), Sampler::anisotrophy()));
    typeSet.set(1, type);
  }

  // Sixteen bytes per argument plus four for the mask, so three arguments take 52 bytes. Slots of
  // texture arguments stay zero.
  std::vector<uint8_t> push(args.size() * 16 + 4, 0);
  uint32_t             mask = 0;
  DescriptorSet        set;
  if(!args.empty())
    set = device.descriptors(program);
  for(size_t i = 0; i < args.size(); ++i) {
    if(!args[i].texture.isEmpty()) {
      set.set(i, args[i].texture, samplerFor(args[i].texture, Sampler::trillinear()));
      continue;
    }
    std::memcpy(push.data() + i * 16, args[i].constant.data(), 16);
    // A constant still occupies its texture binding, so a white texture fills the slot; the mask
    // tells the program to use the constant instead.
    set.set(i, ctx.fallbackWhite, Sampler::trillinear());
    // Bit i marks argument i as a constant: with constants at 0 and 2 the mask is 1 + 4 = 5.
    mask |= 1u << i;
  }
  // The mask follows the last argument, so its offset depends on how many there are: 48 for three.
  std::memcpy(push.data() + args.size() * 16, &mask, 4);

  auto ownCmd   = device.commandBuffer();
  auto ownFence = device.fence();
  {
    // The inner scope ends the encoder, and with it the recording, before the command buffer is
    // submitted.
    auto enc = ownCmd.startEncoding(device);
    enc.setFramebuffer({{drawn.attachment(), AccessOp::Discard}});
    if(args.empty())
      enc.setUniforms(program);
    else
      enc.setUniforms(program, set, push.data(), push.size());
    enc.draw(ctx.quad);
    if(deduce) {
      // Recorded after the draw because it reads the drawn texels, one thread for each pixel of
      // the target.
      enc.setUniforms(pipelines.type_deduce_pipe, typeSet);
      enc.dispatchThreads(w, h, 1);
    }
  }
  device.submit(ownCmd, ownFence);
  // The deduced type can be read only once the GPU has written it, and the local descriptors and
  // buffers are released when the function returns.
  ownFence.wait();

  if(!deduce)
    return drawn;
  int32_t got[3] = {};
  device.readBytes(type, got, sizeof(got));
  // Replaces the declared type in the caller's format; width and height stay as they were.
  format.isFloat    = got[0] != 0;
  format.components = uint8_t(got[1]);
  format.bits       = uint8_t(got[2]);

  // The format the result is kept in follows from the deduced type. If it is already the one drawn
  // into, the second target and the copy are saved.
  const TextureFormat stored = format.textureFormat(ctx.attachmentFormats);
  if(stored == drawn.format())
    return drawn;
  RenderTarget result(device, stored, w, h);
  blitAnisotropic(result, drawn.texture());
  return result;
}
