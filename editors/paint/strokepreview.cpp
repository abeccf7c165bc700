/*
 * Keeps two independent stroke records for the canvases to draw, each behind its own flag, so that
 * ending or replacing the live stroke leaves the one laid under it alone.
 */
#include "editors/paint/strokepreview.h"

void StrokePreview::show(uint64_t set, std::span<const RenderTarget> strokes, const BrushSettings& brush,
                         std::span<const RenderTarget> carried) {
  current = {size_t(set), strokes, brush, carried};
  frozen  = false;
  shown   = brush.tool == BrushSettings::Brush;
}

// Copies the flag instead of setting it: an erasing stroke was not shown, so it does not count as
// frozen either.
void StrokePreview::freeze() { frozen = shown; }

void StrokePreview::hide() {
  shown   = false;
  frozen  = false;
  current = {};
}

void StrokePreview::showBefore(const Scene3d::Stroke& laid) {
  before      = laid;
  beforeShown = true;
}

void StrokePreview::hideBefore() {
  beforeShown = false;
  before      = {};
}
