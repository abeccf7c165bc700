#pragma once

#include "platform/ui/widget.h"

namespace Tempest {

class Window;

// A layer that covers its window above the widget tree (popups, palettes, dragged widgets). It is
// hit-tested before the tree; a press outside its children reaches the overlay itself. Hand it to
// SystemApi::addOverlay, which takes ownership; deleting it removes it and its children.
class UiOverlay : public Widget {
  public:
    UiOverlay();
    ~UiOverlay() override;

    Window* hostWindow() const { return host; }

    // A modal overlay keeps pointer input, keys and shortcuts from reaching the widgets below it.
    void setModal(bool m) { modal = m; }
    bool isModal() const { return modal; }

    // The user asked to close the window while this modal overlay is shown. Answers true when
    // the overlay took the request (a dialog asks its closeEvent), so the window stays open;
    // otherwise the request goes on to the overlays below and then to the window.
    virtual bool handleCloseRequest() { return false; }

  private:
    bool modal = false;
};

}
