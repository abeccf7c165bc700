#pragma once

#include "platform/ui/events.h"
#include "platform/ui/geometry.h"
#include "platform/ui/widget.h"

#include <cstddef>

class DropOverEvent;

// Drag and drop of real widgets: the draggable widget holds one and feeds it its press, drag and
// release. Once the pointer has moved more than 15 px from the press the widget is lifted out of
// its parent into an overlay above the window, follows the pointer and is offered to the drop
// receivers under it. A refused drop puts it back where it was.
//
// The DragDrop belongs to the widget it drags: destroying that widget during a drag cancels the
// drag (the receiver hears dragLeave) instead of dropping a widget that is already going away.
class DragDrop {
  public:
    static constexpr int LiftDistance = 15;

    DragDrop() = default;
    DragDrop(const DragDrop&)            = delete;
    DragDrop& operator=(const DragDrop&) = delete;
    ~DragDrop();

    // e is the press as the source widget received it; source is the widget dragged or one of
    // its descendants (a group's header), and defaults to the widget.
    void mouseDown(const Tempest::MouseEvent& e, Tempest::Widget& widget, Tempest::Widget* source = nullptr);
    void mouseDrag(const Tempest::MouseEvent& e);
    // Ends the drag; true when a receiver took the drop.
    bool mouseUp(const Tempest::MouseEvent& e);

    bool             isLifted() const { return lifted; }
    bool             isHeld() const { return bool(held); }
    Tempest::Widget* receiver() const { return target.get(); }

    // The receiver under a point of root (in root's coordinates): the topmost widget whose
    // dragOver accepts, asked from the innermost outwards. The event's position is set to the
    // point in each asked receiver's coordinates.
    static Tempest::Widget* findReceiver(Tempest::Widget& root, const Tempest::Point& p, DropOverEvent& e);

  private:
    class Overlay;

    Tempest::Point windowPos(const Tempest::MouseEvent& e) const;
    void           destroyOverlay();

    Tempest::WidgetRef overlay;
    Tempest::WidgetRef held;
    Tempest::WidgetRef source;
    // The press, in the dragged widget's and in the window's coordinates.
    Tempest::Point     pressPoint;
    Tempest::Point     pressWindow;
    Tempest::WidgetRef oldParent;
    size_t             oldIndex = 0;
    Tempest::Rect      oldRect;
    Tempest::WidgetRef target;
    bool               lifted = false;
};
