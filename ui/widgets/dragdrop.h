#pragma once

#include "platform/ui/events.h"
#include "platform/ui/widget.h"

#include <cstddef>
#include <memory>

class DropOverEvent;

// The receiving side of the program's drag and drop, mixed into a widget. The dragged widget is
// offered to the receivers under the pointer, the innermost first; a receiver accepts by
// accepting the event (DropOverEvent::accept).
class DropReciver {
  public:
    virtual ~DropReciver();

    // The dragged widget is over this receiver, at the event's position.
    virtual void dragOver(DropOverEvent& e) = 0;
    // The drag moved on to another receiver. Refused unless overridden.
    virtual void dragLeave(DropOverEvent& e);
    // The drop; accepted only when the receiver took it. Refused unless overridden.
    virtual void dropEvent(DropOverEvent& e);

  protected:
    // The two common dragOver bodies: items of the asset browser only, and anything.
    static void acceptProjectItems(DropOverEvent& e);
    static void acceptAnything(DropOverEvent& e);
};

// What a receiver is told: the dragged widget and the pointer in the receiver's coordinates.
class DropOverEvent : public Tempest::Event {
  public:
    DropOverEvent(Tempest::Widget* dragged, Tempest::Point pos) : dragged(dragged), at(pos) {}

    Tempest::Widget* widget() const { return dragged; }
    Tempest::Point   pos() const { return at; }
    void             setPos(Tempest::Point p) { at = p; }

  private:
    Tempest::Widget* dragged;
    Tempest::Point   at;
};

// The drag state a draggable widget embeds and feeds with its press, drag and release events
// (positions in the dragged widget's coordinates). A drag beyond 15 pixels lifts the widget out of
// its parent into an overlay above the window, where it follows the pointer and is offered to
// the receivers under it; the release drops it on the last receiver that accepted, or puts it
// back where it was.
class DragDrop {
  public:
    // Distance in whole pixels that a drag must exceed before the widget is lifted.
    static constexpr int LiftDistance = 15;

    DragDrop()                           = default;
    DragDrop(const DragDrop&)            = delete;
    DragDrop& operator=(const DragDrop&) = delete;
    // Cancels a pending drag: the receiver hears dragLeave (not a drop of a widget that is going
    // away), and the widget is taken out of the overlay so that the overlay does not destroy it
    // a second time.
    ~DragDrop();

    // Starts watching a drag of w; nothing while another widget is held.
    void mouseDown(const Tempest::MouseEvent& e, Tempest::Widget* w);
    void mouseDrag(const Tempest::MouseEvent& e);
    // Finishes the drag: true when a receiver accepted the drop.
    bool mouseUp(const Tempest::MouseEvent& e);

    // The widget is in the overlay, following the pointer.
    bool isLifted() const { return lifted && widget; }
    // A press on the widget is being followed, lifted or not.
    bool isHeld() const { return bool(widget); }
    // The receiver that accepted last, or null.
    Tempest::Widget* receiver() const { return target.get(); }

    // The receiver under p (in root's coordinates): the topmost widget whose dragOver accepts,
    // asked from the innermost outwards, each with the point in its own coordinates.
    static Tempest::Widget* findReceiver(Tempest::Widget& root, Tempest::Point p, DropOverEvent& e);

  private:
    class Overlay;

    bool finish(Tempest::Point windowPos);
    void cancel();
    // The window point of p, a point of the dragged widget.
    Tempest::Point toWindow(Tempest::Point p) const;
    void           destroyOverlay();

    Tempest::WidgetRef overlay;
    Tempest::WidgetRef widget;
    Tempest::Point     pressPoint;
    Tempest::WidgetRef oldParent;
    size_t             oldIndex = 0;
    Tempest::Rect      oldGeometry;
    Tempest::WidgetRef target;
    bool               lifted = false;
    // Cleared by the destructor: a drop whose receiver destroyed this state's owner stops there.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
