#pragma once

#include "gpu/rendertarget.h"
#include "paint/brushsettings.h"
#include "paint/scene3d.h"

#include <cstdint>
#include <span>

// The live stroke as the canvases show it while the composition that carries it still runs:
// the views lay the stroke targets over the last delivered composition's channels in the
// brush's colours as they draw them (Scene3d::Stroke), as the compositor lays a stroke over the
// painted effect. It shows at the window's next frame whatever the workers have queued, and no
// image of the channels is made for it: at 8192² one channel is 256 MB, and its first touch
// alone costs a software device a large part of a second. The editor owns it and lends it to both
// canvases. UI thread only.
class StrokePreview {
  public:
    StrokePreview()                                = default;
    StrokePreview(const StrokePreview&)            = delete;
    StrokePreview& operator=(const StrokePreview&) = delete;

    // Shows the stroke targets (one per UV tile, which must outlive the preview's use) of
    // texture set `set` with the brush, beyond the coverage the composition on screen carries
    // (`carried`, per tile; CarriedCoverage). A brush that erases shows nothing: the composition
    // shows it.
    void show(uint64_t set, std::span<const RenderTarget> strokes, const BrushSettings& brush,
              std::span<const RenderTarget> carried = {});
    // The stroke ended: it stays shown, as its targets still hold it, until hide() or the next
    // show().
    void freeze();
    void hide();
    bool isShown() const { return shown; }
    bool isFrozen() const { return frozen; }

    // Strokes that ended before the one in progress and that no composition shown carries yet,
    // laid under it until hideBefore(): `laid` names images other than the stroke targets
    // (which are cleared for the new stroke), which must outlive the preview's use.
    void showBefore(const Scene3d::Stroke& laid);
    void hideBefore();
    bool isBeforeShown() const { return beforeShown; }

    // What the views lay over the composition; null while nothing is shown.
    const Scene3d::Stroke* stroke() const { return shown ? &current : nullptr; }
    // What they lay under it; null while no stroke before is shown.
    const Scene3d::Stroke* strokeBefore() const { return beforeShown ? &before : nullptr; }

  private:
    Scene3d::Stroke current;
    Scene3d::Stroke before;
    bool            shown       = false;
    bool            frozen      = false;
    bool            beforeShown = false;
};
