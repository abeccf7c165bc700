#pragma once

#include "platform/ui/sizepolicy.h"

#include <cstddef>

namespace Tempest {

class Widget;

// Places the children of its owner. applyLayout runs whenever the owner's size, margins or
// spacing change and whenever a child is added, removed, shown, hidden or changes its hint or
// limits. The base layout leaves the children where they are.
class Layout {
  public:
    Layout()                         = default;
    Layout(const Layout&)            = delete;
    Layout& operator=(const Layout&) = delete;
    virtual ~Layout()                = default;

    virtual void applyLayout();

    Widget* owner() const { return ownerWidget; }
    size_t  count() const;
    Widget& at(size_t i) const;

  private:
    Widget* ownerWidget = nullptr;

    friend class Widget;
};

// Children side by side (horizontal) or stacked (vertical). Along the axis a fixed child gets its
// hint within its limits and the preferred children share the rest equally, the last one taking
// what the division leaves; across the axis a preferred child fills the owner and a fixed one
// keeps its hint. Hidden children take neither space nor spacing.
class LinearLayout : public Layout {
  public:
    explicit LinearLayout(Orientation o) : orient(o) {}

    void        applyLayout() override;
    Orientation orientation() const { return orient; }

  private:
    Orientation orient;
};

}
