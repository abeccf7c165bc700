#pragma once

#include "gpu/channelset.h"
#include "gpu/gpucontext.h"
#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "paint/brushsettings.h"
#include "paint/scene3d.h"
#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/descriptorset.h"

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

// The live stroke as the canvases show it while the composition that carries it still runs:
// each painted channel of the painted texture set is the last delivered composition's channel
// with the stroke targets laid over it in the brush's colour, as the compositor lays a stroke
// over the painted effect. The passes go into the window's frame, recorded by the first canvas
// that draws after a change, so the stroke shows at the window's next frame whatever the
// workers have queued. The editor owns it and lends it to both canvases. UI thread only.
class StrokePreview {
  public:
    explicit StrokePreview(const GpuContext& context);
    StrokePreview(const StrokePreview&)            = delete;
    StrokePreview& operator=(const StrokePreview&) = delete;

    // Shows the stroke targets (one per UV tile) of texture set `set` over `composition` (one
    // channel set per texture set, which must outlive the preview's use) with the brush; drawn
    // anew at the next frame. A brush that erases shows nothing: the composition shows it.
    // `changed` holds per tile a rectangle of texels that contains whatever the stroke targets
    // changed since the last call; `newComposition` says that the composition's channels were
    // replaced since then. A frame redraws only the changed rectangles, and everything on a new
    // stroke, brush, texture set or composition: on a software device one pass over a whole
    // 1024² channel costs more than the rest of the window's frame.
    void show(const Scene3d::TextureSets& composition, uint64_t set, std::span<const RenderTarget> strokes,
              const BrushSettings& brush, std::span<const GpuExec::Rect> changed, bool newComposition);
    // The stroke ended: what was drawn last stays shown, and is not drawn again, until hide().
    void freeze();
    void hide();
    bool isShown() const { return shown; }
    bool isFrozen() const { return frozen; }

    // The channels the views draw in place of the composition's (Scene3d::setOverrides), null
    // while nothing is shown. Records the passes that draw them into `enc` when they changed
    // since the last call (`recorded`); the render pass open on `enc` is ended then.
    const Scene3d::TextureSets* overrides(Tempest::Encoder<Tempest::CommandBuffer>& enc, bool& recorded);

  private:
    void record(Tempest::Encoder<Tempest::CommandBuffer>& enc);
    // Lays the stroke over one channel of one tile, within `area` (the whole target if empty).
    void layOver(Tempest::Encoder<Tempest::CommandBuffer>& enc, const RenderTarget& below, const RenderTarget& stroke,
                 uint8_t channel, RenderTarget& into, const GpuExec::Rect& area);

    const GpuContext&             ctx;
    const Scene3d::TextureSets*   composition = nullptr;
    uint64_t                      set         = 0;
    std::span<const RenderTarget> strokes;
    BrushSettings                 brush;
    bool                          shown  = false;
    bool                          frozen = false;
    bool                          stale  = false;
    // What the next record redraws: everything, or per tile the rectangle changed since the last.
    bool                               whole = true;
    std::vector<GpuExec::Rect>         dirty;
    ChannelSet                         live;
    Scene3d::TextureSets               list;
    std::deque<Tempest::DescriptorSet> passSets;
};
