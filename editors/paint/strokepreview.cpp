#include "editors/paint/strokepreview.h"

void StrokePreview::show(uint64_t set, std::span<const RenderTarget> strokes, const BrushSettings& brush,
                         std::span<const RenderTarget> carried) {
  current = {size_t(set), strokes, brush, carried};
  frozen  = false;
  shown   = brush.tool == BrushSettings::Brush;
}

void StrokePreview::freeze() { frozen = shown; }

void StrokePreview::hide() {
  shown   = false;
  frozen  = false;
  current = {};
}

void StrokePreview::keepBefore(std::span<const RenderTarget> drawn, std::span<const RenderTarget> carried) {
  if(!frozen)
    return;
  before         = current;
  before.tiles   = drawn;
  before.carried = carried;
  beforeShown    = true;
  hide();
}

void StrokePreview::hideBefore() {
  beforeShown = false;
  before      = {};
}
