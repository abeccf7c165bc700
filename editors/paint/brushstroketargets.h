#pragma once

#include "editors/paint/strokerecorder.h"
#include "gpu/rendertarget.h"
#include "paint/brushexec.h"
#include "platform/gfx/texture2d.h"

#include <functional>
#include <span>

// The stroke targets lent by the editor, drawn with a BrushExec: one target per UV tile of
// the painted texture set, as many as both the set's tiles and the lent targets allow. What
// each drawing can have changed is added to the tile's rectangle in `changed`, when the editor
// lends one for the tile. With `inked`, the rectangle per tile that holds every texel drawn since
// the target was last cleared, a clear changes only those texels; without it, the whole tile.
class BrushStrokeTargets : public StrokeRecorder::Targets {
  public:
    using ImageLookup = std::function<Tempest::Texture2d(uint32_t)>;

    BrushStrokeTargets(BrushExec& exec, const Mesh& mesh, uint64_t textureSet, std::span<RenderTarget> targets,
                       const ImageLookup& images, std::span<GpuExec::Rect> changed = {},
                       std::span<GpuExec::Rect> inked = {});

    size_t tileCount() const override { return tiles; }
    // Looks up the brush image; an empty lookup throws std::bad_function_call.
    void prepare(const Paint::Stroke& stroke) override;
    void clear(size_t tile) override;
    void draw(size_t tile, const Paint::Stroke& stroke, size_t firstPoint) override;

  private:
    BrushExec&               exec;
    const Mesh&              mesh;
    std::span<RenderTarget>  targets;
    const ImageLookup&       images;
    std::span<GpuExec::Rect> changed;
    std::span<GpuExec::Rect> inked;
    size_t                   tiles = 0;
    Tempest::Texture2d       alpha;
};
