#pragma once

#include "gpu/channelset.h"
#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "paint/effect.h"
#include "paint/stroke.h"
#include "paint/strokesnapshots.h"

#include <cstdint>
#include <vector>

class BrushExec;

namespace Paint {

class PaintMesh;
class TextureSet;

// A stroke's coverage of each UV tile of texture set `set` as the window already drew it while
// the stroke was painted, point by point, which equals the stroke drawn at once, and per tile the
// texels it covers. A tile without one (or of another size or format) is drawn again.
struct DrawnFootprints {
    uint64_t                   set = 0;
    std::vector<RenderTarget>  tiles;
    std::vector<GpuExec::Rect> inked;
};

// An effect painted with brush strokes.
class PaintEffect : public Effect {
  public:
    bool        usesFile(const ProjectItem&) const override { return false; }
    std::string name() const override { return "Paint"; }

    std::vector<Stroke> strokes;                      // painting order; each names its texture set
    LayerBlend          blend   = LayerBlend::Normal; // of a painted mask
    float               opacity = 1.f;                // of a painted mask
};

// A painted mask: one grey target per UV tile; a target never painted reads as white or
// black by `white`.
class PaintMaskEffect : public PaintEffect {
  public:
    PaintMaskEffect(size_t tileCount, uint8_t white);
    PaintMaskEffect(Serialize::Reader& in, size_t tiles, const TargetUpload& upload);

    void save(Serialize::Writer& out, Tempest::Device* device) const override;

    uint8_t typeId() const override { return PaintMask; }
    int32_t compose(LayerStackBuilder& builder, const Layer& layer) const override;

    using Snapshots = StrokeSnapshots<std::vector<RenderTarget>>;

    // Draws one stroke into the targets of its texture set's tiles (the caller records it).
    // A stroke of a set the document lacks, or without points and regions, draws nothing.
    // With `before`, the images as they were before the stroke are kept there. With `sized`, the
    // tiles are of that set's sizes in place of the document's (a set about to be resized).
    void drawStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, Snapshots::State* before = nullptr,
                    const TextureSet* sized = nullptr, const DrawnFootprints* drawn = nullptr);
    // Empty targets, one per UV tile of the set, then every stroke of that set drawn in order.
    // The saved states are drawn again on the way.
    void replay(BrushExec& exec, const PaintMesh& doc, uint64_t set);
    // The same into new targets at the sizes of `sized`, the effect left as it is: a resize
    // drawn while the document is only read. takeReplayed then makes them the effect's, and
    // the saved states of the history go.
    std::vector<RenderTarget> replayedAt(BrushExec& exec, const PaintMesh& doc, uint64_t set,
                                         const TextureSet& sized) const;
    void                      takeReplayed(std::vector<RenderTarget>&& replayed);

    // Draws the stroke and appends it; `before` becomes the slot of the state before it. With
    // `drawn`, its footprints are taken from there instead of being drawn again.
    void paintStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, Snapshots::Slot& before,
                     const DrawnFootprints* drawn = nullptr);
    // The targets of the set after the strokes recorded now: the nearest saved state, and the
    // strokes after it drawn over it (a replay when no state is saved).
    void rebuild(BrushExec& exec, const PaintMesh& doc, uint64_t set);

    // Tile i's target for i below targets.size(); the tiles after those are empty. A loaded
    // effect holds entries only up to its last tile with an image, so that a file cannot
    // make every effect allocate one entry per tile of a huge tile list.
    std::vector<RenderTarget> targets;
    size_t                    tileCount = 0; // the texture set's UV tiles: entries the file stores
    uint8_t                   white     = 1;
    Snapshots                 snapshots; // not stored: states of the undo history
};

// Painted material channels: seven targets per UV tile.
class PaintMaterialEffect : public PaintEffect {
  public:
    explicit PaintMaterialEffect(size_t tileCount);
    PaintMaterialEffect(Serialize::Reader& in, size_t tiles, const TargetUpload& upload);

    void save(Serialize::Writer& out, Tempest::Device* device) const override;

    uint8_t typeId() const override { return PaintMaterial; }
    int32_t compose(LayerStackBuilder& builder, const Layer& layer) const override;

    using Snapshots = StrokeSnapshots<ChannelSet>;

    // As for masks: each enabled paintable channel of every tile gets the stroke's colour
    // (or loses alpha under an eraser). The channels the stroke leaves alone are copied into
    // `before`.
    void drawStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, Snapshots::State* before = nullptr,
                    const TextureSet* sized = nullptr, const DrawnFootprints* drawn = nullptr);
    // Whether drawStroke would leave every image as it is: a stroke of no paintable channel, or
    // an eraser over channels never painted (an empty image reads as transparent, and erasing
    // keeps it so).
    bool leavesImagesAsTheyAre(const Stroke& stroke) const;
    // A new channel set, one empty entry per UV tile in the set's format, then the set's strokes.
    void replay(BrushExec& exec, const PaintMesh& doc, uint64_t set);
    // As for masks.
    ChannelSet replayedAt(BrushExec& exec, const PaintMesh& doc, uint64_t set, const TextureSet& sized) const;
    void       takeReplayed(ChannelSet&& replayed);

    // As for masks.
    void paintStroke(BrushExec& exec, const Stroke& stroke, const PaintMesh& doc, Snapshots::Slot& before,
                     const DrawnFootprints* drawn = nullptr);
    void rebuild(BrushExec& exec, const PaintMesh& doc, uint64_t set);

    // Row i holds tile i's channels for i below targets.size(); the tiles after those are
    // empty, as for the painted mask.
    ChannelSet targets;
    size_t     tileCount = 0; // the texture set's UV tiles: rows the file stores
    Snapshots  snapshots;     // not stored: states of the undo history
};

}
