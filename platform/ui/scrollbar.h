#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>

namespace Tempest {

// A scroll bar over a range of values: a handle to drag, a track to click (a page towards the
// pointer) and the wheel (a step per notch). The value is kept inside the range.
class ScrollBar : public Widget {
  public:
    explicit ScrollBar(Orientation orientation = Vertical);

    Orientation orientation() const { return orient; }
    void        setOrientation(Orientation o);

    // An empty range (max below min) becomes [min, min].
    void    setRange(int64_t min, int64_t max);
    int64_t minValue() const { return rangeMin; }
    int64_t maxValue() const { return rangeMax; }
    // Clamped to the range; onValueChanged fires when the value changes, from here as well.
    void    setValue(int64_t v);
    int64_t value() const { return val; }
    // How much of the content is in view: sets the handle's length and the track click's step.
    void    setPageSize(int64_t p);
    int64_t pageSize() const { return page; }
    void    setStep(int64_t s);
    int64_t step() const { return stepSize; }

    // The handle in the bar's coordinates.
    Rect handleRect() const;

    Signal<void(int64_t)> onValueChanged;

  protected:
    void paintEvent(PaintEvent& e) override;
    void mouseDownEvent(MouseEvent& e) override;
    void mouseDragEvent(MouseEvent& e) override;
    void mouseUpEvent(MouseEvent& e) override;
    void mouseMoveEvent(MouseEvent& e) override;
    void mouseWheelEvent(MouseEvent& e) override;

  private:
    int  along(const Point& p) const { return orient == Vertical ? p.y : p.x; }
    int  trackLength() const { return orient == Vertical ? h() : w(); }
    int  handleLength() const;
    void applyHint();

    Orientation orient;
    int64_t     rangeMin   = 0;
    int64_t     rangeMax   = 100;
    int64_t     val        = 0;
    int64_t     page       = 10;
    int64_t     stepSize   = 1;
    bool        dragging   = false;
    int         grabOffset = 0;
};

}
