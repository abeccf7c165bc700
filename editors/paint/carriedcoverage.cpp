/*
 * Keeps two copies of every stroke target current by moving only the rectangles that changed. A
 * request copies from the live target into the first copy, and a delivery carries the same area on
 * into the second. Between calls the copies agree outside `ahead`, and each is blank outside its
 * held rectangle. A stroke has to begin with restart(), which sizes the lists the other calls
 * index.
 */
#include "editors/paint/carriedcoverage.h"

#include <algorithm>

namespace {

bool sameShape(const RenderTarget& a, const RenderTarget& b) {
  return !a.isEmpty() && !b.isEmpty() && a.w() == b.w() && a.h() == b.h() && a.format() == b.format();
}

}

void CarriedCoverage::restart(GpuExec& exec, std::span<const RenderTarget> strokes) {
  asRequested.resize(strokes.size());
  onScreen.resize(strokes.size());
  ahead.assign(strokes.size(), GpuExec::Rect{});
  heldRequested.resize(strokes.size());
  heldOnScreen.resize(strokes.size());
  for(size_t k = 0; k < strokes.size(); ++k) {
    const RenderTarget& s = strokes[k];
    for(auto [kept, held] :
        {std::pair{&asRequested[k], &heldRequested[k]}, std::pair{&onScreen[k], &heldOnScreen[k]}}) {
      if(s.isEmpty()) {
        *kept = RenderTarget();
        *held = {};
        continue;
      }
      // A new target holds anything until cleared.
      if(!sameShape(*kept, s)) {
        *kept = RenderTarget(exec.context().device, s.format(), s.w(), s.h());
        *held = {0, 0, int32_t(s.w()), int32_t(s.h())};
      }
      // A reused target is cleared only where the previous stroke left something, a new one whole.
      clear(exec, *kept, *held);
    }
  }
}

void CarriedCoverage::requested(GpuExec& exec, std::span<const RenderTarget> strokes,
                                std::span<const GpuExec::Rect> changed) {
  for(size_t k = 0; k < strokes.size() && k < changed.size() && k < asRequested.size(); ++k) {
    if(changed[k].isEmpty() || !sameShape(asRequested[k], strokes[k]))
      continue;
    copy(exec, asRequested[k], strokes[k], changed[k]);
    heldRequested[k] = heldRequested[k].united(changed[k]);
    // Accumulates, so one delivery after several requests catches up with all of them.
    ahead[k]         = ahead[k].united(changed[k]);
  }
}

void CarriedCoverage::delivered(GpuExec& exec) {
  for(size_t k = 0; k < onScreen.size(); ++k) {
    if(ahead[k].isEmpty() || !sameShape(onScreen[k], asRequested[k]))
      continue;
    // Read from the requested copy, because the live target may have been drawn into since the
    // request.
    copy(exec, onScreen[k], asRequested[k], ahead[k]);
    heldOnScreen[k] = heldOnScreen[k].united(ahead[k]);
    ahead[k]        = {};
  }
}

void CarriedCoverage::dropped(GpuExec& exec) {
  for(size_t k = 0; k < onScreen.size(); ++k) {
    // What the copy on screen held now differs from the requested one.
    ahead[k] = ahead[k].united(heldOnScreen[k]);
    // Must follow the union above, since clearing empties the held rectangle.
    clear(exec, onScreen[k], heldOnScreen[k]);
  }
}

void CarriedCoverage::clear(GpuExec& exec, RenderTarget& t, GpuExec::Rect& held) {
  if(held.isEmpty() || t.isEmpty())
    return;
  const GpuExec::ClipScope clip(exec, GpuExec::Clip{t.w(), t.h(), held});
  exec.clear(t, {0, 0, 0, 0});
  held = {};
}

void CarriedCoverage::copy(GpuExec& exec, RenderTarget& into, const RenderTarget& from, const GpuExec::Rect& rect) {
  // Within the target: what the brush reports may reach past its edges.
  const int32_t x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int32_t x1 = std::min(rect.x + rect.w, int32_t(into.w())), y1 = std::min(rect.y + rect.h, int32_t(into.h()));
  // The size comes from the clipped edges: x = -3 with w = 10 gives x0 = 0, x1 = 7 and a width of
  // 7.
  const GpuExec::Rect inside{x0, y0, x1 - x0, y1 - y0};
  exec.copyRect(into, from.texture(), inside, inside.x, inside.y);
}
