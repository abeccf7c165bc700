#pragma once

#include "app/foundation/texturechannel.h"
#include "gpu/gpucontext.h"
#include "gpu/layerblend.h"
#include "gpu/meshdrawlist.h"
#include "gpu/pixelformat.h"
#include "gpu/redrange.h"
#include "gpu/rendertarget.h"
#include "gpu/rendertargetpool.h"
#include "platform/gfx/device.h"
#include "platform/image/pixmap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Runs single GPU passes synchronously on the calling thread: every pass records the exec's one
// command buffer, submits it against the exec's fence and waits, so its result can be used or
// read back on the next line. An exec belongs to one thread; each thread that draws owns its own.
class GpuExec {
  public:
    // Where a pass draws: a pooled render target or a bare attachment.
    class Target {
      public:
        Target(Tempest::Attachment& a) : att(&a) {}
        Target(RenderTarget& t) : att(&t.attachment()) {}
        Tempest::Attachment& attachment() const { return *att; }

      private:
        Tempest::Attachment* att;
    };

    // A viewport rectangle of a target, in pixels.
    struct Rect {
        int32_t x = 0;
        int32_t y = 0;
        int32_t w = 0;
        int32_t h = 0;

        bool isEmpty() const { return w <= 0 || h <= 0; }
        // The smallest rectangle holding both (an empty one adds nothing).
        Rect united(const Rect& other) const;
    };

    // Texture i of a pass is bound at binding i of its descriptor set.
    using Textures = std::vector<Tempest::Texture2d>;
    using Vec2     = std::array<float, 2>;
    using Vec4     = std::array<float, 4>;

    // While a batch lives, the exec's passes are recorded one after the other into its command
    // buffer and submitted together with one wait when the batch ends, instead of one submission
    // and wait each. A pass that reads a result back first submits what was recorded and waits.
    // The targets the passes release stay with this thread until the GPU is done with them
    // (RenderTargetPool::ThreadHold). Batches of one exec nest; the outermost one submits.
    //
    // A batch InPieces goes to the queue in pieces of about PieceTexels, each waited for, and
    // the window's drawn frames are presented before the next one goes: the GPU's one queue is
    // shared with the window, and a frame queued behind a long batch, or a presentation that
    // needs the queue idle (a software device's), would otherwise wait for all of it. Where the
    // exec's earlier pieces showed that the device draws that many texels more slowly than
    // PieceBudgetMs (a software device under load), a batch's pieces are cut smaller.
    class Batch {
      public:
        enum Submission : uint8_t { Whole, InPieces };
        explicit Batch(GpuExec& exec, Submission how = Whole);
        ~Batch();
        Batch(const Batch&)            = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        GpuExec& exec;
        int      exceptions;
    };

    // A rectangle of the targets of one size. While a clip is set, the passes into targets of
    // exactly w x h draw (and clear) only its rectangle; the rest of such a target keeps what
    // it held, and passes into targets of any other size are not affected. Used to recompute
    // one region of a composition.
    struct Clip {
        uint32_t w = 0;
        uint32_t h = 0;
        Rect     rect;
        bool     isEmpty() const { return w == 0 || h == 0 || rect.w <= 0 || rect.h <= 0; }
    };
    // Sets the clip or the window (below) for the passes recorded while it lives, and restores
    // the previous one.
    class AreaScope {
      public:
        enum Kind : uint8_t { ClipArea, WindowArea };
        AreaScope(GpuExec& exec, Kind kind, const Clip& area);
        ~AreaScope();
        AreaScope(const AreaScope&)            = delete;
        AreaScope& operator=(const AreaScope&) = delete;

      private:
        Clip& slot;
        Clip  previous;
    };
    struct ClipScope : AreaScope {
        ClipScope(GpuExec& exec, const Clip& clip) : AreaScope(exec, ClipArea, clip) {}
    };
    const Clip& clip() const { return clipArea; }
    // While a window is set, a target of exactly rect.w x rect.h stands for that rectangle of a
    // w x h image: a pass into it computes each texel as it would at the same place in a target
    // of the whole image, reading its textures there. Used to recompute one region of a
    // composition in targets of the region's size.
    struct WindowScope : AreaScope {
        WindowScope(GpuExec& exec, const Clip& window) : AreaScope(exec, WindowArea, window) {}
    };
    const Clip& window() const { return windowArea; }

    explicit GpuExec(const GpuContext& context);
    virtual ~GpuExec();

    // Passes outside a batch go to the queue without a wait for them: each records a command
    // buffer of its own (reused once its submission has completed) and keeps its descriptor
    // sets until then. For the UI thread's exec, whose results are only drawn by later
    // submissions on the same queue: a wait there would last as long as everything other
    // threads queued before the pass. Read-backs still wait.
    void setQueued(bool on) { queued = on; }
    bool isQueued() const { return queued; }
    // The fence of the last pass submitted.
    const Tempest::Fence& lastSubmission() const { return lastFence; }

    // Inside a batch: submits what was recorded and waits for it, before a read-back, a
    // submission of another command buffer that uses its results, or a result that must exist
    // even when the batch is later abandoned. Nothing to do outside one.
    void settle();

    GpuExec(const GpuExec&)            = delete;
    GpuExec& operator=(const GpuExec&) = delete;

    const GpuContext& context() const { return ctx; }

    // The format of the targets the exec creates itself (its format code, see textureFormatOf).
    uint16_t options() const { return optionWord; }

    // One full-screen pass of `pipeline` into `target`: textures bound in list order with the
    // sampler and the one-component rule, the push block copied byte for byte (none when size is
    // 0), the quad drawn once. keep chooses whether the target's contents are loaded or discarded.
    void drawFullscreen(Target target, const Textures& textures, const void* push, size_t size,
                        const Tempest::RenderPipeline& pipeline, const Tempest::Sampler& sampler, bool keep);
    template <class Block>
    void drawFullscreen(Target target, const Textures& textures, const Block& push,
                        const Tempest::RenderPipeline& pipeline, const Tempest::Sampler& sampler, bool keep) {
      drawFullscreen(target, textures, &push, sizeof(Block), pipeline, sampler, keep);
    }
    void drawTextures(Target target, const Textures& textures, const Tempest::RenderPipeline& pipeline,
                      const Tempest::Sampler& sampler, bool keep);

    // Fills the whole target with one colour.
    void clear(Target target, const std::array<float, 4>& color);
    // Copies a texture over the whole target (trilinear). One-component textures read as
    // (r, r, r, 1), two-component ones as (r, r, r, g).
    void copyTexture(Target target, const Tempest::Texture2d& texture);
    // As copyTexture, with alpha 1.
    void setAlpha(Target target, const Tempest::Texture2d& texture);
    // Copies with anisotropic filtering and the components as they are.
    void blitAnisotropic(Target target, const Tempest::Texture2d& texture);
    // As blitAnisotropic, then fills the target's mip chain in the same submission.
    void blitMipmapped(Target target, const Tempest::Texture2d& texture);
    // Copies `rect` of the texture to (x, y) of the target texel for texel, as a transfer, not a
    // pass: on a software device a pass costs far more than a small rectangle's copy. Of one
    // format, and the rectangle within both; the clip and the window do not apply.
    void copyRect(Target target, const Tempest::Texture2d& texture, const Rect& rect, int32_t x, int32_t y);
    // Draws the texture into one rectangle of the target (bilinear); with clearFirst the rest of
    // the target becomes (0, 0, 0, 1), otherwise it keeps its contents.
    void blitRect(Target target, const Tempest::Texture2d& texture, const Rect& rect, bool clearFirst);
    // The RGBA value of the texture's first texel (top-left in texture space).
    std::array<float, 4> readPixel(const Tempest::Texture2d& texture);
    // The least and the greatest red of the texels within `rect` of the texture (all of it when
    // the rectangle is empty), fetched rather than filtered; a NaN widens it to every value. Waits
    // for the result, as readPixel does.
    RedRange redRange(const Tempest::Texture2d& texture, const Rect& rect);
    RedRange redRange(const Tempest::Texture2d& texture) { return redRange(texture, Rect()); }
    // The pass of redRange recorded without a wait (in a batch, with the batch's passes); its
    // result is read by readRedRange once what was recorded has completed.
    Tempest::StorageBuffer recordRedRange(const Tempest::Texture2d& texture, const Rect& rect);
    RedRange               readRedRange(const Tempest::StorageBuffer& recorded);

    // The split-sum BRDF table of environment lighting over the whole target.
    void renderBrdfLut(Target target);
    // Clears the target, then adds count latitude slices of the environment's diffuse
    // irradiance (alpha counts the samples); irradianceResolve writes their mean.
    void irradiance(Target target, const Tempest::Texture2d& environment, int count);
    void irradianceResolve(Target target, const Tempest::Texture2d& irradiance);

    // Uploads the image (without mipmaps) and copies it into target; a target of another size is
    // replaced first by a pool target of the exec's format, the old one returning to the pool.
    void uploadPixmap(RenderTarget& target, const Tempest::Pixmap& pixmap);
    // The same in an explicit format; a target of another format is replaced as well.
    void uploadPixmap(RenderTarget& target, Tempest::TextureFormat format, const Tempest::Pixmap& pixmap);

    // A pool target of the exec's format, cleared to (0, 0, 0, 0).
    RenderTarget makeCleared(RenderTarget::Size size);
    // A pool target of the exec's format, cleared to (1, 1, 1, 1) with ones, else (0, 0, 0, 0).
    RenderTarget makeFilled(uint32_t w, uint32_t h, bool ones);

    // Node kernels. Each draws the full-screen quad into the target, discarding what it held
    // (premultiply adds to it). Textures are read trilinearly unless said otherwise.

    // Per component of one texture; cos and sin read turns.
    void abs(Target target, const Tempest::Texture2d& x);
    void ceil(Target target, const Tempest::Texture2d& x);
    void floor(Target target, const Tempest::Texture2d& x);
    void fract(Target target, const Tempest::Texture2d& x);
    void cos(Target target, const Tempest::Texture2d& x);
    void sin(Target target, const Tempest::Texture2d& x);
    void sqrt(Target target, const Tempest::Texture2d& x);
    // x / length(x) over all four components; 0 when shorter than 0.0001.
    void normalize(Target target, const Tempest::Texture2d& x);
    // 1 where every (some) component is at least 0.0001 from zero, else 0.
    void all(Target target, const Tempest::Texture2d& x);
    void any(Target target, const Tempest::Texture2d& x);
    // Inverts the green channel of a normal map.
    void flipNormals(Target target, const Tempest::Texture2d& x);
    void cartesianToPolar(Target target, const Tempest::Texture2d& src);
    void polarToCartesian(Target target, const Tempest::Texture2d& src);
    // Component channel (0 to 3) in all four; any other channel draws nothing.
    void splitChannel(Target target, const Tempest::Texture2d& x, int channel);
    // The pixel's texture coordinate (u, v, 0, 1).
    void uv(Target target);

    // Two operands, per component; each as texture-texture, texture-constant and
    // constant-texture. div gives sign(a) where b is 0. Comparisons give 1 or 0, and values closer
    // than 0.0001 are equal.
    void add(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void add(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void add(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void sub(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void sub(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void sub(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void mul(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void mul(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void mul(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void div(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void div(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void div(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void dot(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void dot(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void dot(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void diff(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void diff(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void diff(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void eq(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void eq(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void eq(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void neq(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void neq(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void neq(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void less(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void less(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void less(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void leq(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void leq(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void leq(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void greater(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void greater(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void greater(Target target, const Vec4& a, const Tempest::Texture2d& b);
    void geq(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b);
    void geq(Target target, const Tempest::Texture2d& a, const Vec4& b);
    void geq(Target target, const Vec4& a, const Tempest::Texture2d& b);

    // Channels, blends and filters.
    // (r.r, g.r, b.r, a.r).
    void mergeRgba(Target target, const Tempest::Texture2d& r, const Tempest::Texture2d& g, const Tempest::Texture2d& b,
                   const Tempest::Texture2d& a);
    void mix(Target target, const Tempest::Texture2d& a, const Tempest::Texture2d& b, float factor);
    // What layers of a stack make of the value `below`, from what they made of black
    // (0, 0, 0, 1) and of white (1, 1, 1, 1) drawn under them (see shaders/stack_above_pipe).
    void stackAbove(Target target, const Tempest::Texture2d& below, const Tempest::Texture2d& overBlack,
                    const Tempest::Texture2d& overWhite);
    // Adds x * factor to what the target holds.
    void premultiply(Target target, const Tempest::Texture2d& x, float factor);
    // The gradient's first row looked up at u = value.r.
    void gradientMap(Target target, const Tempest::Texture2d& value, const Tempest::Texture2d& gradient);
    // Gaussian along the direction angle (in turns); radius is a fraction of the larger side, up to 0.1.
    void blur(Target target, const Tempest::Texture2d& src, float angle, float radius);
    // Downhill along the map: kind 1 the minimum, 2 the maximum, any other a one-sided blur.
    void slope(Target target, int kind, const Tempest::Texture2d& src, const Tempest::Texture2d& map, float radius);
    // Normal maps from height maps; d2n treats uncovered neighbours (alpha 0) as level.
    void h2n(Target target, const Tempest::Texture2d& height, float intensity);
    void d2n(Target target, const Tempest::Texture2d& height, float intensity);
    // Curvature of a normal map within the covered texels of mask.
    void curvature(Target target, const Tempest::Texture2d& src, const Tempest::Texture2d& mask, float intensity);
    void warp(Target target, const Tempest::Texture2d& src, const Tempest::Texture2d& map, float intensity);
    // Shifts by intensityMap.r * gIntensity along angle * angleMul turns (dwarpNu: the angle
    // map's red component).
    void dwarp(Target target, const Tempest::Texture2d& src, const Tempest::Texture2d& intensityMap, float gIntensity,
               float angle, float angleMul);
    void dwarpNu(Target target, const Tempest::Texture2d& src, const Tempest::Texture2d& intensityMap, float gIntensity,
                 const Tempest::Texture2d& angleMap, float angleMul);
    void levels(Target target, const Tempest::Texture2d& src, const Vec4& srcMin, const Vec4& srcMid,
                const Vec4& srcMax, const Vec4& dstMin, const Vec4& dstMax);
    void levelsNu(Target target, const Tempest::Texture2d& src, const Tempest::Texture2d& srcMin,
                  const Tempest::Texture2d& srcMid, const Tempest::Texture2d& srcMax, const Tempest::Texture2d& dstMin,
                  const Tempest::Texture2d& dstMax);
    void mirror(Target target, const Tempest::Texture2d& src, float x, bool mirrorX, float y, bool mirrorY);
    // rotate in turns; with clamp, what falls outside src shows mate.
    void transform(Target target, const Tempest::Texture2d& src, const Vec2& offset, const Vec2& scale, float rotate,
                   bool clamp, const Tempest::Texture2d& mate);

    // Generators, without textures. Lattice scales are clamped to [1, 256] (noises) or to
    // [1, the target's size] (cell patterns).
    void perlin(Target target, const Vec2& scale, float disorder);
    void simplex(Target target, const Vec2& scale, float disorder);
    void cells1(Target target, const Vec2& scale, float disorder);
    void cells2(Target target, const Vec2& scale, float eWidth, float disorder);
    void cells3(Target target, const Vec2& scale, float disorder);
    void crystal1(Target target, const Vec2& scale, float disorder);
    void anoise(Target target, const Vec2& scale, bool flip, float disorder);
    void wnoise(Target target, float disorder);
    void bnoise(Target target, float disorder);
    void fractNoise(Target target, float rougness, float opacity, int levelA, int levelB, float disorder);
    void pixelRand(Target target, const Vec2& size, float disorder, bool rgba);
    void gradientLinear(Target target, float tiling, float position, float rotation);
    // kind 0..6: square, disc, paraboloid, bell, gauss, thorn, pyramid; size is scaled by scale,
    // rotation is in turns. A size of 0 or below in either direction clears the target.
    void shape(Target target, int kind, const Vec2& tiling, float scale, const Vec2& size, float rotation);
    // Fewer than 3 sides or a scale of 0 or below clears the target; rotation is in turns.
    void polygon(Target target, int sides, float explode, int gradMode, float rotation, float scale);

    // Scatters copies of the sources (1 to 4) over a tiling grid on top of the background, in one
    // submission. Per cell, read at its centre: scale (red, times scaleMax), displacement (red
    // and green, up to one cell either way), rotation (red, in turns), tint, mask (red above 0
    // draws) and which source (red). blend: 0 over by alpha, 1 add, 2 subtract, 3 maximum.
    // Cells around the grid are drawn too, since their copies can reach into it. More than four
    // sources throw std::invalid_argument.
    struct TileMaps {
        Tempest::Texture2d scale;
        Tempest::Texture2d displacement;
        Tempest::Texture2d rotation;
        Tempest::Texture2d color;
        Tempest::Texture2d mask;
        Tempest::Texture2d distribution;
    };
    // The grid is cut to MaxTilingCells per axis and the cells drawn around it to
    // MaxTilingReach, which bounds one evaluation whatever a graph file holds.
    static constexpr int MaxTilingCells = 256;
    static constexpr int MaxTilingReach = 24;
    void                 tileSampler(Target target, const Vec2& tiling, int blend, float scaleMax, const TileMaps& maps,
                                     const Tempest::Texture2d& background, const Textures& sources);

    // One argument of a program compiled from a node graph: the texture, or the constant when
    // there is no texture.
    struct ProgramArgument {
        Tempest::Texture2d texture;
        Vec4               constant = {};
    };
    // Most arguments a compiled program can take: their constants fill the push block.
    static constexpr size_t MaxProgramArguments = 7;
    // Draws a compiled program with its arguments ("tex_i" or "vec_i" with bit i of "tmask")
    // into a new target of format's size and returns it. Unless format is one unsigned channel
    // of up to 16 bits, format is first widened to what the result holds (a sign for negative
    // values, 32 bits for values above 1, four components where they differ) and the target
    // has the widened format. Uses a command buffer and fence of its own for the program.
    // More than MaxProgramArguments arguments or an empty size throw std::invalid_argument.
    RenderTarget runProgram(const Tempest::RenderPipeline& program, const std::vector<ProgramArgument>& args,
                            PixelFormat& format);

    // Iterative propagation: count passes (not 0) of the set in one submission, pass k writing
    // A when k is even and B when odd. With init the first pass seeds from the mask I; without,
    // it continues from what B holds. The last pass also checks for change. Returns the index of
    // the target written last (0 A, 1 B), negated when the last pass still changed something.
    // A texel of the mask counts where its red is above 0, or its alpha with `coverageInAlpha`
    // (a one-component mask is read through its one component either way).
    int floodPasses(const PipelineLibrary::PassSet& set, RenderTarget& a, RenderTarget& b,
                    const Tempest::Texture2d& mask, bool init, int count, bool coverageInAlpha = false);
    // The nearest-seed search: texels (x, y) = coordinate of the nearest covered texel of the
    // mask (across the wrap), z > 0 once found, w > 0 on the seeds themselves.
    int distPasses(RenderTarget& a, RenderTarget& b, const Tempest::Texture2d& mask, bool init, int count,
                   bool coverageInAlpha = false);
    // The island search: covered texels end with the bounding box of their island.
    int fillPasses(RenderTarget& a, RenderTarget& b, const Tempest::Texture2d& mask, bool init, int count);
    // The distance field of a finished seed search: 1 - distance / maxDist, 0 without a seed.
    void distFinit(Target target, const Tempest::Texture2d& seeds, float maxDist);
    // src with the texels covered by mask grown outwards by up to n pixels.
    void dilate(Target target, const Tempest::Texture2d& src, const Tempest::Texture2d& mask, int n);

    // Fill mapping: values per island from the converged box texture of fillPasses, one pass
    // each, the target's contents discarded. Texels outside every island read (0, 0, 0, 0)
    // unless said otherwise. Boxes are in texture coordinates; one that went round the whole
    // texture counts as spanning it once.
    //
    // The box's size in all four components: mode 0 the larger side, 1 the width, 2 the height
    // (other modes are clamped to that range).
    void fillToSize(Target target, const Tempest::Texture2d& fill, int mode);
    // (fract of the box centre, 0, 0); (0, 0, 0, 1) outside the islands.
    void fillToPosition(Target target, const Tempest::Texture2d& fill);
    // The colour texture at the fract of the box centre.
    void fillToColor(Target target, const Tempest::Texture2d& fill, const Tempest::Texture2d& color);
    // A ramp across the box at angle (angle.r at the box centre * angleMul + (2 random - 1) *
    // angleVar) turns, scaled towards the box's larger side by mulByBbox.
    void fillToGradient(Target target, const Tempest::Texture2d& fill, const Tempest::Texture2d& angle, float angleMul,
                        float angleVar, float mulByBbox, float disorder);
    // The island's random value in [0, 1): grey in all four components, or four of them.
    void fillToRandom(Target target, const Tempest::Texture2d& fill, bool grayscale, float disorder);
    // Per island one of the count sources (0 to 4), chosen by its random value, stretched over
    // its box. With no source the target is cleared; more than four end the process.
    void fillMap(Target target, const Tempest::Texture2d& fill, float disorder, const Textures& sources, size_t count);

    // Layer merges. A layer's seven channels (Albedo, Normal, Metallic, Roughness, Ambient,
    // Displacement, Emmission) go into the stack in one submission. A channel is drawn when its
    // source has a positive size: with a destination (the value below) it is blended with it by
    // its mode and opacity, weighted by the mask's red component, into the cleared output;
    // without one it is laid over the output's contents by alpha (mode 0) or added (mode 1).
    // Any other mode needs the destination and reads transparent black without one. An empty
    // mask counts as full coverage.
    static constexpr size_t ChannelCount = TextureChannel::Count;
    struct ChannelBlend {
        LayerBlend mode    = LayerBlend::Normal;
        float      opacity = 1.f;
    };
    using ChannelOutputs  = std::array<Tempest::Attachment*, ChannelCount>;
    using ChannelTextures = std::array<Tempest::Texture2d, ChannelCount>;
    using ChannelBlends   = std::array<ChannelBlend, ChannelCount>;

    // A layer's projection, rotation in radians.
    struct MergeProjection {
        enum Projection : int32_t { Uv = 0, TriPlanar = 1 };
        int32_t projection  = Uv;
        float   scale[2]    = {1, 1};
        float   rotation    = 0;
        float   offset[2]   = {0, 0};
        float   hardness    = 0;
        float   offset3d[3] = {0, 0, 0};
    };
    // The parameter blocks of the painted and the projected merge programs.
    struct UboMergePaint {
        int32_t blendMode;
        float   opacity;
    };
    struct UboMergeProjected {
        int32_t blendMode;
        float   opacity;
        float   angle;
        float   hardness;
        float   tile[2];
        float   scale[2];
        float   scale3d[4];
        float   offset[4];
    };

    void mergePaint(const ChannelOutputs& outputs, const ChannelTextures& sources, const ChannelTextures& destinations,
                    const ChannelBlends& blends, const Tempest::Texture2d& mask);
    // The same through the projection: the UV transform full screen, or the tri-planar
    // projection drawn over the chunks of material `set` in its UV tile `tile` (an output
    // smaller than 2 x 2 takes the UV transform).
    void mergeProjected(const ChannelOutputs& outputs, const MeshDrawList& mesh, size_t tile, uint64_t set,
                        const ChannelTextures& sources, const ChannelTextures& destinations,
                        const ChannelBlends& blends, const Tempest::Texture2d& mask, const MergeProjection& projection);
    // The values the projected programs receive (blend mode and opacity left at 0). They follow
    // the projection, also where a tiny output is drawn with the UV programs.
    static UboMergeProjected projectedBlock(const MeshDrawList& mesh, size_t tile, uint64_t set,
                                            const MergeProjection& projection);

    // Paint application; results have the stroke texture's size. applyBrush lays the colour
    // over dest where the stroke covers it (RGBA8), or with cancel erases dest's alpha under it;
    // applyMask moves the mask towards value under the stroke (the exec's own format).
    RenderTarget applyBrush(const Tempest::Texture2d& dest, const Tempest::Texture2d& stroke, bool cancel,
                            float opacity, const Vec4& color = {0, 0, 0, 0});
    // The same into a target of the stroke's size (under a clip, only within its rectangle).
    void         applyBrush(Target into, const Tempest::Texture2d& dest, const Tempest::Texture2d& stroke, bool cancel,
                            float opacity, const Vec4& color);
    RenderTarget applyMask(const Tempest::Texture2d& dest, const Tempest::Texture2d& stroke, bool reset, float opacity,
                           float value);
    // The same into a target of the stroke's size in the exec's own format (under a clip, only
    // within its rectangle).
    void applyMask(Target into, const Tempest::Texture2d& dest, const Tempest::Texture2d& stroke, bool reset,
                   float opacity, float value);

    // Mesh-map bakes: the chunks of material `set` drawn in UV layout so that its UV tile
    // `tile` fills the target; texels outside the mesh's islands stay (0, 0, 0, 0).
    //
    // Position scaled into the bounds, ((p - min) / (max - min), 1); an axis along which the
    // mesh is flat reads 0.5.
    void bakePosition(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile);
    // ((normalize(n) + 1) / 2, 1).
    void bakeNormal(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile);
    // (vertex colour rgb, 1).
    void bakeIdMap(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile);
    // Traced through the mesh's tree in 64 x 64 tiles (the last row and column clipped to the
    // target), two submissions in flight; after submitting tile i of n, progress (when set)
    // hears i / n.
    // Thickness: the distance a ray against the normal travels to the mesh's far side, over
    // the bounds' diagonal (0 where it leaves the mesh). Ambient: 1 - the share of 128
    // hemisphere rays that hit the mesh within the diagonal. A mesh without a tree or with
    // flat bounds leaves the target cleared.
    using BakeProgress = std::function<void(float)>;
    void bakeThickness(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile);
    void bakeAmbient(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile, const BakeProgress& progress);
    // Curvature from the baked object-space normals within the mesh's islands: how much the
    // normals of neighbouring texels turn, 0.5 where they do not (flat, and outside the
    // islands). Convex and concave land on opposite sides of 0.5; which side is which follows
    // how the UV layout lies against the object's axes.
    void bakeCurvature(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile);

    // The parameter blocks of the bakes.
    struct UboBakePosition {
        float bboxMin[3];
        float pad0;
        float bboxMax[3];
        float pad1;
        float tile[2];
    };
    struct UboBakeRaster {
        float tile[2];
    };
    struct UboBakeRay {
        float    tile[2];
        float    tEnd;
        float    scale;
        uint32_t triBase; // the mesh triangle number of the range's first triangle
    };
    // The side of the square tiles the traced bakes draw one submission at a time: small
    // enough to report progress on large maps, large enough that a software rasteriser, which
    // shares a pass out among its threads by 64-pixel blocks, keeps them all busy.
    static constexpr int32_t BakeTileSize = 256;

    // The texels a piece of a batch InPieces holds at least (four 1024² passes, one of 2048²)
    // until the exec's pieces were measured (see PieceBudgetMs): an idle software device draws
    // them within a window frame's time, while the submission and wait per piece stay small
    // beside them. A piece waits at most MaxFrameYieldMs for the window's frames to be
    // presented: a frame drawn during a stroke queues behind the brush's own passes, which on a
    // busy software device take longer than one piece; a next piece sent before that frame
    // completed would hold back its presentation for a piece more.
    static constexpr uint64_t PieceTexels     = uint64_t(4) << 20;
    static constexpr uint64_t MaxFrameYieldMs = 200;
    // A frame queued behind a piece waits at most about PieceBudgetMs for it. The time of a
    // piece counts from its submission to its completion, so work queued ahead of it counts
    // too and makes the pieces smaller; a piece holds at least MinPieceTexels (a 512² pass),
    // beside which its submission and wait stay small. Pieces under that are not measured.
    static constexpr uint64_t PieceBudgetMs  = 8;
    static constexpr uint64_t MinPieceTexels = uint64_t(1) << 18;
    // A pass or copy goes in at most MaxBandsPerPass bands, however small the pieces are: each
    // band costs a submission and a wait, and a software rasteriser sets a pass up over its whole
    // targets, not over the band it draws. Bands of the least piece made a stroke's whole
    // composition at 8192² three times as slow as the same passes drawn whole.
    static constexpr int32_t MaxBandsPerPass = 16;
    // The texels of a piece on a device measured to draw texelsPerMs (0: not measured yet).
    static uint64_t pieceTexelsAt(double texelsPerMs);

    // How many submissions the exec has made, and how many passes it recorded.
    uint64_t submissions() const { return submitted; }
    uint64_t passes() const { return recorded; }

    // The sampler a texture of that format is bound with: one-component formats read red in all
    // four components.
    static Tempest::Sampler samplerFor(const Tempest::Texture2d& texture, const Tempest::Sampler& sampler);

  protected:
    // Records one pass into the exec's command buffer, submits it and waits for it (in a batch:
    // appends it to the batch's recording).
    template <class Record>
    void submit(Record&& record);
    // As submit, for a pass drawing `layers` targets of w x h. In a batch InPieces, a pass of more
    // texels than a piece holds is recorded as bands of rows, each going to the queue as a piece
    // of its own: one large pass would otherwise hold the queue, and the window's frame behind
    // it, for as long as several pieces. Every texel is drawn by exactly one band, so only
    // passes whose texels do not depend on one another may be cut (any fragment pass), and every
    // target drawn must be w x h.
    template <class Record>
    void submitInBands(uint32_t w, uint32_t h, uint32_t layers, Record&& record);
    // A descriptor set of the pipeline that lives until the pass using it has completed.
    Tempest::DescriptorSet& descriptors(const Tempest::RenderPipeline& pipeline);
    Tempest::DescriptorSet& descriptors(const Tempest::ComputePipeline& pipeline);

    const GpuContext&      ctx;
    Tempest::Device&       device;
    const PipelineLibrary& pipelines;

  private:
    Tempest::TextureFormat ownFormat() const;
    // A pass of one texture (trilinear) and an optional constant.
    void unary(Target target, const Tempest::RenderPipeline& p, const Tempest::Texture2d& x);
    void binary(Target target, const Tempest::RenderPipeline& p, const Tempest::Texture2d& a,
                const Tempest::Texture2d& b);
    void withConstant(Target target, const Tempest::RenderPipeline& p, const Tempest::Texture2d& t, const Vec4& c);
    template <class Block>
    void generate(Target target, const Tempest::RenderPipeline& p, const Block& block) {
      drawFullscreen(target, {}, block, p, Tempest::Sampler::nearest(), false);
    }
    // One texture over the whole target with the sampler as given; with mips the target's mip
    // chain is filled after it.
    void copyPass(Target target, const Tempest::Texture2d& texture, const Tempest::RenderPipeline& pipeline,
                  const Tempest::Sampler& sampler, bool mips);
    void copyWithGreyRule(Target target, const Tempest::Texture2d& texture, const Tempest::RenderPipeline& pipeline);
    // Records the state of a full-screen pass in the context's DrawStates, while it records.
    void noteState(const Tempest::RenderPipeline& pipeline, Target target,
                   std::initializer_list<std::pair<const Tempest::Texture2d*, Tempest::Sampler>> textures) const;
    // A fill-mapping pass: the box texture at binding 0 read texel by texel, the extras after it
    // with the sampler given.
    void fillMappingPass(Target target, const Tempest::Texture2d& fill, const Textures& extras,
                         const Tempest::Sampler& extraSampler, const void* push, size_t size,
                         const Tempest::RenderPipeline& pipeline);

    struct MergeDraw;
    // The set's chunks in the tile, each range with the mesh triangle number of its first.
    template <class Draw>
    static void forEachBakeRange(const MeshDrawList& mesh, uint64_t set, size_t tile, Draw&& draw);
    void        rasterBake(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile,
                           const Tempest::RenderPipeline& pipeline, const void* push, size_t size);
    void        tracedBake(Target target, const MeshDrawList& mesh, uint64_t set, size_t tile,
                           const Tempest::RenderPipeline& pipeline, const BakeProgress& progress);

    void mergeChannels(const ChannelOutputs& outputs, const ChannelTextures& sources,
                       const ChannelTextures& destinations, const ChannelBlends& blends, const Tempest::Texture2d& mask,
                       const MergeDraw& how);

    void finishBatch(bool submitRecorded);
    // A pass of a queued exec outside a batch.
    struct QueuedPass {
        Tempest::CommandBuffer             cmd;
        Tempest::Fence                     fence;
        std::deque<Tempest::DescriptorSet> sets;
    };
    QueuedPass& freeQueuedPass();
    // In a batch InPieces, after each recorded pass: submits the piece once it holds enough.
    // While a pass goes on in bands, its descriptor sets and released targets stay.
    void endOfPass(bool passGoesOn = false);
    // Gives the encoder the clip and the window of the passes recorded now.
    void setAreas(Tempest::Encoder<Tempest::CommandBuffer>& enc) const;
    // Appends a pass to the open batch.
    template <class Record>
    void recordInBatch(Record&& record, bool passGoesOn);
    // The part of a w x h target a pass draws: the clip's rectangle where the clip is of that
    // size, the whole target otherwise.
    Rect drawnArea(uint32_t w, uint32_t h) const;
    // The rows of a band of a pass `texelsPerRow` wide: what the open piece has room for, at
    // least one.
    int32_t bandRows(uint64_t texelsPerRow) const;
    // Whether a pass of `texels` over `rows` rows goes in bands: in a batch InPieces, when it
    // holds more than a piece.
    bool goesInBands(uint64_t texels, int32_t rows) const;
    // Calls band(y, n, last) for the consecutive bands of rows y0 .. y0 + rows, each of bandRows
    // and at least a MaxBandsPerPass-th of them.
    template <class Band>
    void forEachBand(int32_t y0, int32_t rows, uint64_t texelsPerRow, Band&& band);
    // Submits the open recording and waits for it; in a batch InPieces its time is measured.
    void submitRecordingAndWait(const char* what);

    Clip                   clipArea;
    Clip                   windowArea;
    uint16_t               optionWord = 0x0300;
    uint64_t               submitted  = 0;
    uint64_t               recorded   = 0;
    Tempest::CommandBuffer cmd;
    Tempest::Fence         fence;
    // The open batch: its depth, its recording, the descriptor sets of its passes and the
    // thread's hold on the targets they release.
    int                                                     batchDepth = 0;
    std::optional<Tempest::Encoder<Tempest::CommandBuffer>> batchRecording;
    std::deque<Tempest::DescriptorSet>                      passSets;
    std::unique_ptr<RenderTargetPool::ThreadHold>           hold;
    // The open batch goes to the queue in pieces of pieceLimit texels: the most a piece holds
    // until the exec measured one, else the least until the batch's first piece was measured,
    // then what the texels per millisecond of the exec's pieces give, lowered by the batch's
    // own slower pieces. pieceRate is 0 until a piece was measured.
    bool     inPieces           = false;
    uint64_t pieceLimit         = PieceTexels;
    double   pieceRate          = 0;
    bool     batchPieceMeasured = false;
    // What the exec's measured pieces gave when the open batch began.
    uint64_t batchPieceLimit = PieceTexels;
    bool     queued          = false;
    // The queued passes, each free again once its fence has signalled.
    std::vector<std::unique_ptr<QueuedPass>> queuedPasses;
    Tempest::Fence                           lastFence;
};

template <class Record>
void GpuExec::submit(Record&& record) {
  ++recorded;
  if(batchDepth > 0) {
    recordInBatch(record, false);
    return;
  }
  if(queued) {
    QueuedPass& pass = freeQueuedPass();
    {
      auto enc = pass.cmd.startEncoding(device);
      setAreas(enc);
      record(enc);
    }
    device.submit(pass.cmd, pass.fence);
    ++submitted;
    pass.sets = std::move(passSets);
    passSets.clear();
    lastFence = pass.fence;
    return;
  }
  {
    auto enc = cmd.startEncoding(device);
    setAreas(enc);
    record(enc);
  }
  device.submit(cmd, fence);
  ++submitted;
  lastFence = fence;
  fence.wait("a GPU pass of a GpuExec");
  passSets.clear();
}

template <class Record>
void GpuExec::recordInBatch(Record&& record, bool passGoesOn) {
  if(!batchRecording)
    batchRecording.emplace(cmd.startEncoding(device));
  setAreas(*batchRecording);
  record(*batchRecording);
  if(inPieces)
    endOfPass(passGoesOn);
}

template <class Band>
void GpuExec::forEachBand(int32_t y0, int32_t rows, uint64_t texelsPerRow, Band&& band) {
  const int32_t least = (rows + MaxBandsPerPass - 1) / MaxBandsPerPass;
  for(int32_t y = y0, n = 0; y < y0 + rows; y += n) {
    // Each band as large as a piece is at the time: the pieces before it were measured.
    n = std::min(std::max(bandRows(texelsPerRow), least), y0 + rows - y);
    band(y, n, y + n >= y0 + rows);
  }
}

template <class Record>
void GpuExec::submitInBands(uint32_t w, uint32_t h, uint32_t layers, Record&& record) {
  const Rect drawn = drawnArea(w, h);
  if(!goesInBands(uint64_t(drawn.w) * uint64_t(drawn.h) * layers, drawn.h)) {
    submit(record);
    return;
  }
  ++recorded;
  const ClipScope restore(*this, clipArea);
  forEachBand(drawn.y, drawn.h, uint64_t(drawn.w) * layers, [&](int32_t y, int32_t n, bool last) {
    clipArea = Clip{w, h, Rect{drawn.x, y, drawn.w, n}};
    recordInBatch(record, !last);
  });
}

static_assert(sizeof(GpuExec::UboBakePosition) == 40 && offsetof(GpuExec::UboBakePosition, bboxMax) == 16 &&
              offsetof(GpuExec::UboBakePosition, tile) == 32);
static_assert(sizeof(GpuExec::UboBakeRaster) == 8 && sizeof(GpuExec::UboBakeRay) == 20);
static_assert(sizeof(GpuExec::UboMergePaint) == 8 && sizeof(GpuExec::UboMergeProjected) == 64);
static_assert(sizeof(GpuExec::MergeProjection) == 40);
