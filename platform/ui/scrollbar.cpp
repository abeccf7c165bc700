/*
 * Maps a 64-bit value range onto a pixel track and back. Painting and hit tests share one handle
 * rectangle worked out from range, value and page, and a drag inverts that mapping. Clicks, drags
 * and the wheel all go through setValue, which clamps, repaints and then signals. A drag has an
 * effect only after a press on the handle, and the release ends it.
 */
#include "platform/ui/scrollbar.h"

#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"

#include <algorithm>

namespace Tempest {

ScrollBar::ScrollBar(Orientation orientation) : orient(orientation) { applyHint(); }

void ScrollBar::setOrientation(Orientation o) {
  orient = o;
  applyHint();
  update();
}

void ScrollBar::applyHint() {
  const int t = style().metrics().scrollBarSize;
  if(orient == Vertical) {
    setSizeHint(Size{t, t * 4});
    setSizePolicy(Fixed, Preferred);
  } else {
    setSizeHint(Size{t * 4, t});
    setSizePolicy(Preferred, Fixed);
  }
}

void ScrollBar::setRange(int64_t min, int64_t max) {
  rangeMin = min;
  rangeMax = std::max(min, max);
  // The handle may change its length while the value stays, and setValue then returns before its
  // own update.
  update();
  setValue(val);
}

void ScrollBar::setValue(int64_t v) {
  v = std::clamp(v, rangeMin, rangeMax);
  if(v == val)
    return;
  val = v;
  update();
  // Signalled last, so that a handler reading value() gets the new one.
  onValueChanged(val);
}

void ScrollBar::setPageSize(int64_t p) {
  page = std::max<int64_t>(p, 1);
  update();
}

void ScrollBar::setStep(int64_t s) { stepSize = std::max<int64_t>(s, 1); }

int ScrollBar::handleLength() const {
  const int     track = trackLength();
  const int64_t span  = rangeMax - rangeMin;
  // A bar shorter than the smallest handle lowers the limit to the track, because std::clamp needs
  // its lower bound not above its upper one.
  const int     least = std::min(style().metrics().scrollHandle, track);
  if(span <= 0)
    return track;
  // The page's share of the whole content, which is the span plus one page: range 0 to 96 with
  // page 32 on a 200-pixel track gives 32 / 128 of it, 50 pixels.
  const double part = double(page) / double(span + page);
  return std::clamp(int(double(track) * part), least, track);
}

Rect ScrollBar::handleRect() const {
  const int     len  = handleLength();
  const int     room = trackLength() - len;
  const int64_t span = rangeMax - rangeMin;
  const int     at   = span <= 0 ? 0 : int(double(room) * double(val - rangeMin) / double(span));
  return orient == Vertical ? Rect{0, at, w(), len} : Rect{at, 0, len, h()};
}

void ScrollBar::paintEvent(PaintEvent& e) {
  Painter            p(e);
  const Style::Extra extra;
  style().draw(p, this, Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, extra);
  WidgetState handle = widgetState();
  handle.pressed     = dragging;
  style().draw(p, this, Style::E_ScrollHandle, handle, handleRect(), extra);
}

void ScrollBar::mouseDownEvent(MouseEvent& e) {
  if(e.button != ButtonLeft) {
    e.ignore();
    return;
  }
  const Rect handle = handleRect();
  const int  pos    = along(e.pos());
  const int  start  = orient == Vertical ? handle.y : handle.x;
  const int  len    = orient == Vertical ? handle.h : handle.w;
  if(pos >= start && pos < start + len) {
    dragging   = true;
    // Keeps the grabbed point of the handle under the pointer during the drag.
    grabOffset = pos - start;
    update();
  } else {
    setValue(pos < start ? val - page : val + page);
  }
}

void ScrollBar::mouseDragEvent(MouseEvent& e) {
  if(!dragging)
    return;
  const int     room = trackLength() - handleLength();
  const int64_t span = rangeMax - rangeMin;
  if(room <= 0 || span <= 0)
    return;
  const int at = std::clamp(along(e.pos()) - grabOffset, 0, room);
  // Adding 0.5 rounds to the nearest value: 20 of 30 free pixels over a span of 100 is 66.7 and
  // gives 67.
  setValue(rangeMin + int64_t(double(at) * double(span) / double(room) + 0.5));
}

void ScrollBar::mouseUpEvent(MouseEvent&) {
  if(dragging) {
    dragging = false;
    update();
  }
}

void ScrollBar::mouseMoveEvent(MouseEvent&) {}

void ScrollBar::mouseWheelEvent(MouseEvent& e) {
  const int     notches = e.delta / MouseEvent::WheelNotch;
  const int64_t before  = val;
  // A movement smaller than a notch divides to 0 and still counts as one step in its direction.
  setValue(val - int64_t(notches != 0 ? notches : (e.delta > 0 ? 1 : -1)) * stepSize);
  if(val == before)
    e.ignore();
}

}
