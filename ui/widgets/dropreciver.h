#pragma once

#include "platform/core/event.h"
#include "platform/ui/geometry.h"

namespace Tempest {
class Widget;
}

// Offered to drop receivers while a widget is dragged over them, and at the drop. A receiver
// takes the drag or the drop by accepting the event.
class DropOverEvent : public Tempest::Event {
  public:
    DropOverEvent(Tempest::Widget* dragged, const Tempest::Point& at) : dragged(dragged), at(at) { ignore(); }

    Tempest::Widget*      widget() const { return dragged; }
    // The pointer, in the receiver's own coordinates.
    const Tempest::Point& pos() const { return at; }
    void                  setPos(const Tempest::Point& p) { at = p; }

  private:
    Tempest::Widget* dragged;
    Tempest::Point   at;
};

// The second base of a widget that takes dropped widgets.
class DropReciver {
  public:
    virtual ~DropReciver() = default;

    // Accept to take the drag at the event's position.
    virtual void dragOver(DropOverEvent& e) = 0;
    // The pointer went on to another receiver.
    virtual void dragLeave(DropOverEvent& e);
    // The drop; accept when the widget was taken.
    virtual void dropEvent(DropOverEvent& e);
};
