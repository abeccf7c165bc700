/*
 * Strokes four lines just inside the area's edges, the far ones at w - 1 and h - 1.
 */
#include "ui/window/accentframe.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"

using namespace Tempest;

void drawAccentFrame(Painter& p, int w, int h) {
  p.setPen(Pen(Resources::palette[Resources::Accent], BlendMode::Alpha, 1.f));
  p.drawLine(0, 0, w, 0);
  p.drawLine(0, h - 1, w, h - 1);
  p.drawLine(0, 1, 0, h - 1);
  p.drawLine(w - 1, 1, w - 1, h - 1);
}
