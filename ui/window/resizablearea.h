#pragma once

#include "platform/core/signal.h"
#include "platform/ui/geometry.h"
#include "platform/ui/widget.h"

#include <unordered_map>
#include <vector>

// A splitter: lays its children out in one row or column, each visible child taking a share of
// the space proportional to its weight, with a gap between neighbours that the user drags to move
// space from one to the other. Weights, not pixels, are what the owner stores, so a layout
// restored into a window of another size keeps its proportions.
class ResizableArea : public Tempest::Widget {
  public:
    static constexpr int GapSize = 3;

    // A snapshot of the weights that outlives the removal of a child (a tool group lifted by a
    // drag keeps its share for whatever takes its place).
    struct Weights {
        std::unordered_map<const Tempest::Widget*, float> weight;
        float                                             total = 0.f;
        int                                               count = 0;
    };

    explicit ResizableArea(Tempest::Orientation o = Tempest::Horizontal);
    ~ResizableArea() override;

    void                 setOrientation(Tempest::Orientation o);
    Tempest::Orientation orientation() const { return orient; }

    // The i-th child gets the i-th weight; entries past the last child are ignored, and children
    // past the end of the list, like zero, negative and NaN entries, read as 1. Takes effect at
    // the next layout.
    void setSizes(const std::vector<float>& weights);
    // The weights of all children, hidden ones included, in child order; 0 for a child without.
    std::vector<float> sizes() const;

    Weights weights() const;
    // Puts back weights taken earlier and lays the area out again.
    void setWeights(const Weights& w);

    // The user finished dragging a gap.
    Tempest::Signal<void()> onLayoutChanged;

  protected:
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    class Layout;

    void layoutChildren();
    void syncWeights();
    void weightsFromGeometry();
    // Along the axis: x or y, width or height.
    int along(const Tempest::Point& p) const;
    int near(const Tempest::Rect& r) const;
    int extent(const Tempest::Rect& r) const;
    int extent(const Tempest::Size& s) const;
    int space() const;
    // The two visible neighbours around the gap at a (along the axis), if a lies in one.
    bool gapAt(int a, Tempest::Widget*& prev, Tempest::Widget*& next);

    // The two children on either side of the gap being dragged; empty when no drag goes on.
    Tempest::WidgetRef                                before;
    Tempest::WidgetRef                                after;
    bool                                              dragging = false;
    Tempest::Orientation                              orient;
    int                                               pressAt = 0;
    Tempest::Rect                                     beforeRect, afterRect;
    std::unordered_map<const Tempest::Widget*, float> weight;
    float                                             total    = 0.f;
    int                                               count    = 0;
    bool                                              inLayout = false;
};
