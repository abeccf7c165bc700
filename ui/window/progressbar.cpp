#include "ui/window/progressbar.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"

#include <cmath>
#include <cstdio>

using namespace Tempest;

ProgressBar::ProgressBar() {
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);
}

void ProgressBar::setValue(float v) {
  // NaN compares unequal to everything, itself included.
  if(v == fraction)
    return;
  fraction = v;
  update();
}

void ProgressBar::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
  if(fraction == 0.f)
    return;

  // A NaN or a value out of range must not reach the integer conversions.
  const float shown = std::isnan(fraction) ? 0.f : std::fmin(std::fmax(fraction, 0.f), 1.f);
  char        text[16];
  std::snprintf(text, sizeof(text), "%d %%", int(shown * 100.f));
  p.setBrush(Brush(Resources::palette[Resources::Accent]));
  p.drawRect(0, 0, int(float(w()) * shown), h());
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  p.drawTextLine(Rect{0, 0, w(), h()}, text, Painter::AlignCenter);
}
