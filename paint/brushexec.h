#pragma once

#include "gpu/gpuexec.h"
#include "paint/mesh.h"
#include "paint/stroke.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The GPU pass runner that draws recorded strokes into a stroke texture: the accumulated
// coverage of the brush, which GpuExec::applyBrush and applyMask then lay over a layer or a
// mask. Dab strokes are expanded into dabs along the path and drawn in batches of up to 257,
// each batch once per symmetry case; legacy strokes are drawn segment by segment; fill
// strokes cover whole triangle ranges. The dab buffer and its descriptor sets are made by the
// first batch and kept for every later stroke; a queued exec (setQueued) takes another set of them
// for a batch whose predecessors have not run yet, since a buffer or set that a submission still
// reads must not change.
class BrushExec : public GpuExec {
  public:
    // One dab as the programs read it (48 bytes).
    struct Point {
        float pos[3];
        float R;
        float norm[3];
        float flow;
        float padding[3];
        float angle;
    };
    // The push block of the dab programs: the batch header and its first dab.
    struct UboBrushV1 {
        float    tileSize[2];
        float    tile[2];
        int32_t  len;
        uint32_t symmetryBit;
        float    hardness;
        // The first dab a draw sums, up to dab len: dab 0 is point0, dab k the k-th of the buffer.
        int32_t first;
        float   symmetry[4];
        Point   point0;
    };
    // The other dabs of a batch, in the "points" uniform buffer.
    static constexpr size_t PointSlots = 256;
    struct UboPointsV1 {
        Point v[PointSlots];
    };
    static constexpr size_t BatchSize = PointSlots + 1;
    // The push block of the segment brush.
    struct UboBrushV0 {
        float pos[2][4];
        float norm[2][4];
        float tileSize[2];
        float R;
    };

    explicit BrushExec(const GpuContext& context);
    ~BrushExec() override;

    // Draws the stroke into the target for UV tile `tile` of its texture set. alphaImage is
    // the brush tip. firstPoint is how many points earlier calls for the same stroke drew
    // already: the dabs of those segments are not drawn again (nor dab 0, which the first call
    // drew), though they still take their random draws, so that a stroke drawn point by point
    // equals one drawn at once.
    void exec(Tempest::Attachment& target, const Mesh& mesh, const Paint::Stroke& stroke, size_t tile,
              const Tempest::Texture2d& alphaImage, size_t firstPoint);
    // The fill tool: covers the stroke's triangle ranges of the mesh, placed in the tile.
    void fill(Tempest::Attachment& target, const Mesh& mesh, const Paint::Stroke& stroke, size_t tile);
    // The texels of the target that the last exec or fill can have changed: the bounds of the
    // dabs of a stroke in UV space, or of the triangles its dabs on the mesh come near (with
    // their mirror images); the whole target for segment and fill strokes; empty when it drew
    // nothing.
    const Rect& drawn() const { return drawnRect; }

    // The symmetry cases a batch is drawn for, in drawing order: 0 (as placed), then every
    // non-empty combination of the axes in the mask, in the order 4, 2, 6, 1, 5, 3, 7. In UV
    // space the Z axis is dropped.
    static std::vector<uint32_t> symmetryCases(uint32_t axes, bool uvSpace);
    // `bytes` rounded up to a multiple of the alignment (0 or 1: unchanged).
    static size_t uniformBufferSize(size_t bytes, size_t alignment);

  protected:
    // Draws the pending dabs, when there are any, as one batch in one submission.
    virtual void flush();
    size_t       pendingDabs() const { return pending; }

  private:
    struct Pass;
    void drawDabs(Pass& pass, size_t firstPoint);
    void addDab(Pass& pass, const Point& point);
    void drawSegments(const Pass& pass, size_t firstPoint);
    void drawMesh(Tempest::Encoder<Tempest::CommandBuffer>& enc, const Pass& pass) const;

    // What a batch of dabs on the mesh can reach in one symmetry case: the spans of draw
    // indices whose triangles come near it and the texels those triangles cover.
    struct MeshReach {
        struct Span {
            size_t   chunk = 0;
            uint64_t first = 0;
            uint64_t count = 0;
        };
        std::vector<Span> spans;
        Rect              texels;
    };
    // Consecutive dabs of a batch and the box they reach: pixels of the tile's target in UV
    // space (z unused), object space on the mesh; none when a dab is not finite, which makes
    // the batch one group over the whole target. A group's box is at most GroupSpan times its
    // widest dab across on every axis; in UV space a group holds at most MaxGroupDabs, on the
    // mesh any number, since each group draws every triangle near it again.
    struct DabGroup {
        size_t                first = 0;
        size_t                end   = 0;
        std::optional<Bounds> box;
    };
    static constexpr float  GroupSpan    = 3.f;
    static constexpr size_t MaxGroupDabs = 64;
    std::vector<DabGroup>   uvDabGroups(const Pass& pass) const;
    std::vector<DabGroup>   meshDabGroups() const;
    // Groups dabs 0 to the batch's last, each reaching the box `boxOf` gives.
    std::vector<DabGroup> dabGroups(const std::function<Bounds(const Point&)>& boxOf, size_t maxDabs) const;
    // The box mirrored about the planes of the symmetry case.
    Bounds mirroredBox(const Bounds& box, uint32_t symmetryCase) const;
    // The triangles of the pass's tile near the box; without a box, all of them and the whole
    // target.
    MeshReach meshReach(const Pass& pass, const std::optional<Bounds>& box) const;

    // The dabs of a batch and their bindings, free again once the batch that used them has run.
    struct DabBuffers {
        Tempest::UniformBuffer<UboPointsV1>   points;
        std::array<Tempest::DescriptorSet, 2> sets; // UV space, on the mesh
        Tempest::Fence                        used;
    };
    DabBuffers& freeDabBuffers();

    UboBrushV1                               header  = {};
    UboPointsV1                              points  = {};
    size_t                                   pending = 0;
    std::vector<std::unique_ptr<DabBuffers>> dabBuffers;
    const Pass*                              current = nullptr;
    Rect                                     drawnRect;
};

static_assert(sizeof(BrushExec::Point) == 48 && sizeof(Paint::Stroke::Dab) == 48);
static_assert(sizeof(BrushExec::UboBrushV1) == 96);
static_assert(sizeof(BrushExec::UboPointsV1) == 12288);
static_assert(sizeof(BrushExec::UboBrushV0) == 76);
