#pragma once

#include "gpu/rendertarget.h"
#include "paint/brushsettings.h"
#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/descriptorset.h"
#include "platform/gfx/matrix4x4.h"
#include "platform/gfx/uniformbuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class ChannelSet;
class Environment;
class Resources;

// The camera, lighting and material state from which a view or an off-screen preview draws a
// mesh with the mesh pipelines of Resources: an orbit camera's view matrix, the scene block of
// a frame slot and one descriptor set per drawn texture set and UV tile. Used by one thread;
// the channel sets and the environment it points to must outlive every frame drawn with it.
class Scene3d {
  public:
    // The programs' uniform block (std140).
    struct UboScene {
        float    proj[16];
        float    view[16];
        float    obj[16];
        float    objUV[16];
        float    camPos[3];
        float    maxLod;
        float    lightDir[3];
        float    displace;
        float    symmetry[3];
        uint32_t symmetryBit;
        float    symmetryThickness;
        // The largest |d| (displacement texel minus the mid level, times two) of the channels
        // the slot binds; negative when one of them is not bounded, so that nothing is culled.
        float displaceRange;
        // The stroke laid over the channels (setStroke): its opacity, a bit per channel binding
        // (4 + i) it is laid over, and the brush's colour for each binding.
        float    strokeOpacity;
        uint32_t strokeBindings;
        float    strokeColor[TextureChannel::Count][4];
        // The same for the stroke before (setStrokeBefore), laid first.
        float    beforeOpacity;
        uint32_t beforeBindings;
        uint32_t beforePadding[2];
        float    beforeColor[TextureChannel::Count][4];
    };
    // One texture set of a paint mesh: a channel set with one entry per UV tile.
    using TextureSets = std::vector<const ChannelSet*>;
    // A stroke in progress, shown over texture set `set` before a composition carries it: the
    // programs lay the brush's colour over each channel the brush enables (those a stroke can
    // paint and the set holds) by the coverage of the UV tile's target (its alpha; red for one
    // component), as the compositor lays a stroke over the painted effect. No image is made for
    // it: the targets are read as they are drawn.
    //
    // A composition delivered while the stroke is drawn already carries the part of it drawn
    // before that composition was asked for: `carried` holds that part's coverage per UV tile
    // (empty: none), and only the coverage beyond it is laid over, so that no part is laid twice.
    struct Stroke {
        size_t                        set = 0;
        std::span<const RenderTarget> tiles;
        BrushSettings                 brush;
        std::span<const RenderTarget> carried;
    };

    static constexpr uint8_t AllChannels = TextureChannel::Count;
    static constexpr size_t  SlotCount   = 2;

    Scene3d();
    Scene3d(const Scene3d&)            = delete;
    Scene3d& operator=(const Scene3d&) = delete;

    // Vertical field of view 45 degrees, near plane 0.1, far plane 100.
    void setPerspective(int width, int height);
    // Degrees: the first about Z, the second about X.
    void setRotation(float aboutZ, float aboutX);
    void setOffset(const std::array<float, 3>& offset);
    void setZoom(float zoom);
    void setDisplace(float scale);
    void setModelMatrix(const Tempest::Matrix4x4& m) { model = m; }
    void setUvMatrix(const Tempest::Matrix4x4& m) { uvMatrix = m; }
    // Plane positions in mesh space.
    void setSymmetry(const Symmetry& s, float thickness);
    // Null selects the default environment of Resources.
    void               setEnvironment(const Environment* env);
    const Environment* environment() const { return env; }

    // One channel set whose entries are drawn (null: every channel takes its fallback).
    void setMaterial(const ChannelSet* material);
    // One channel set per texture set; the list must outlive the scene's use of it.
    void setTextureSets(const TextureSets* sets);
    // The stroke laid over the texture sets (null: none). The same lifetime rule holds, for
    // the stroke and its targets.
    void setStroke(const Stroke* stroke);
    // A stroke that ended before the one in progress began, laid under it until a composition
    // that carries it is shown (null: none). The same lifetime rule holds.
    void setStrokeBefore(const Stroke* stroke);

    // Sizes the tile-count vector to n - 1 entries and each slot's further sets to t - 1.
    void resizeDescriptors(size_t n, size_t t);

    Tempest::Matrix4x4           viewMatrix() const;
    Tempest::Matrix4x4           viewProjection() const;
    const Tempest::Matrix4x4&    projection() const { return proj; }
    const Tempest::Matrix4x4&    modelMatrix() const { return model; }
    const std::array<float, 2>&  rotation() const { return rotationDeg; }
    const std::array<float, 3>&  offset() const { return offsetXyz; }
    float                        zoom() const { return zoomFactor; }
    float                        displace() const { return displaceScale; }
    const std::vector<uint64_t>& tileCounts() const { return tileCount; }

    // The block the next update with this channel (see updateUniforms) uploads.
    UboScene sceneBlock(uint8_t channel = AllChannels) const;
    // Uploads the slot's block and fills every descriptor set of the slot. channel: 0 to 6
    // shows that channel alone, AllChannels the whole material. Throws the graphics error
    // TooLargeUbo on a device whose uniform buffers are smaller than the block.
    void updateUniforms(size_t slot, uint8_t channel);

    // Whether the last update of the slot displaces the surface of texture set c, UV tile p by
    // amounts that vary over it, which only tessellation shows: the displacement scale is not
    // zero and the displacement channel is an image of the set of more than one texel not known
    // to hold one value throughout (ChannelTargets::redRange), or a stroke laying another
    // value over it. A channel of one texel or of one value (a constant, as a set that nothing
    // displaces composes it, or the rest level the default brush paints) moves every vertex
    // alike, which the flat pipelines draw; the grey fallback leaves the surface in place.
    bool tessellates(size_t slot, size_t c, size_t p) const;
    // The 3D pipeline for texture set c, UV tile p: "ue4_dx", or "one_tex" for one channel,
    // when it tessellates, otherwise the flat form of that pipeline, which draws the same
    // picture one triangle per mesh triangle.
    const Tempest::RenderPipeline& meshPipeline(size_t slot, size_t c, size_t p, bool oneChannel) const;

    // Binds the set of texture set c, UV tile p with the pipeline (meshPipeline() of the whole
    // material without one).
    void bindChunk(Tempest::Encoder<Tempest::CommandBuffer>& enc, size_t slot, size_t c, size_t p) const;
    void bindChunk(Tempest::Encoder<Tempest::CommandBuffer>& enc, size_t slot, size_t c, size_t p,
                   const Tempest::RenderPipeline& pipeline) const;
    // The index of the set that bindChunk(c, p) uses.
    size_t descriptorIndex(size_t c, size_t p) const;

    // What binding 4 + i of a set shows and how it is read, for tests and tools.
    struct ChannelBinding {
        uint8_t                   source; // channel number
        const Tempest::Texture2d* texture;
        bool                      fallback;
        bool                      redAsGrey;
    };
    std::array<ChannelBinding, TextureChannel::Count> channelBindings(const ChannelSet* source, size_t tile,
                                                                      uint8_t channel) const;

  private:
    // The bindings of one texture set and UV tile, twice: the tessellated pipelines declare them
    // for one stage more, so their sets cannot serve the flat ones. Without tessellation every
    // mesh pipeline is flat and `tessellated` stays empty. `flat` binds the displacement only
    // when it is one texel or holds one value (the rest texel otherwise), so that the
    // flat vertex program never displaces by a varying image.
    struct ChunkSet {
        Tempest::DescriptorSet flat, tessellated;
        // Its displacement varies over the surface: an image of the set not known to hold one
        // value, or a stroke laying another value over an image of the set.
        bool displacementVaries = false;
    };
    struct Slot {
        Tempest::UniformBuffer<UboScene> ubo;
        bool                             hasUbo = false;
        ChunkSet                         first;
        std::vector<ChunkSet>            further;
        float                            displace = 0;
    };

    const Environment& currentEnvironment() const;
    // UboScene::displaceRange for the channels the next update binds.
    float displaceRange() const;
    // One stroke's fields of UboScene: its opacity, the bindings it is laid over and its colour
    // for each.
    void strokeFields(const Stroke* laid, uint8_t channel, float& opacity, uint32_t& bindings,
                      float (&colors)[TextureChannel::Count][4]) const;
    // A stroke's coverage of texture set c, UV tile p, and the part of it the composition
    // carries; null where there is none. `displacement`: the red it lays over the set's
    // displacement (bit 5 of its bindings, empty without it); it shows where it has coverage.
    struct StrokeTile {
        const RenderTarget*  coverage = nullptr;
        const RenderTarget*  carried  = nullptr;
        std::optional<float> displacement;
    };
    static StrokeTile strokeTile(const Stroke* laid, size_t c, size_t p, uint32_t bindings,
                                 const float (&colors)[TextureChannel::Count][4]);
    void materialDescriptors(ChunkSet& set, Slot& slot, const ChannelSet* source, size_t tile, uint8_t channel,
                             const StrokeTile& stroke, const StrokeTile& before);
    const ChunkSet& chunkSet(size_t slot, size_t index) const;

    const ChannelSet*           material     = nullptr;
    const TextureSets*          textureSets  = nullptr;
    const Stroke*               stroke       = nullptr;
    const Stroke*               strokeBefore = nullptr;
    std::vector<uint64_t>       tileCount;
    const Environment*          env  = nullptr;
    Tempest::Matrix4x4          proj = Tempest::Matrix4x4::zero();
    Tempest::Matrix4x4          model;
    Tempest::Matrix4x4          uvMatrix;
    std::array<float, 2>        rotationDeg   = {0, 0};
    std::array<float, 3>        offsetXyz     = {0, 0, 0};
    float                       zoomFactor    = 1.4f;
    float                       displaceScale = 0.1f;
    Symmetry                    symmetry;
    float                       symmetryThickness = 0;
    std::array<Slot, SlotCount> slots;
};

static_assert(sizeof(Scene3d::UboScene) == 560);
static_assert(offsetof(Scene3d::UboScene, camPos) == 256 && offsetof(Scene3d::UboScene, maxLod) == 268 &&
              offsetof(Scene3d::UboScene, lightDir) == 272 && offsetof(Scene3d::UboScene, displace) == 284 &&
              offsetof(Scene3d::UboScene, symmetry) == 288 && offsetof(Scene3d::UboScene, symmetryBit) == 300 &&
              offsetof(Scene3d::UboScene, symmetryThickness) == 304 &&
              offsetof(Scene3d::UboScene, displaceRange) == 308 && offsetof(Scene3d::UboScene, strokeOpacity) == 312 &&
              offsetof(Scene3d::UboScene, strokeBindings) == 316 && offsetof(Scene3d::UboScene, strokeColor) == 320 &&
              offsetof(Scene3d::UboScene, beforeOpacity) == 432 && offsetof(Scene3d::UboScene, beforeBindings) == 436 &&
              offsetof(Scene3d::UboScene, beforeColor) == 448);
