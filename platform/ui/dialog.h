#pragma once

#include "platform/ui/widget.h"

#include <memory>

namespace Tempest {

class ModalLoop;

// A dialog, usually built on the caller's stack and shown with exec(), which places it in an
// overlay above the window (centred unless it was given a position) and runs a modal loop until
// close(). A modal dialog keeps input from the widgets below; a popup closes when the user presses
// outside it. Escape and presses outside a popup ask closeEvent first: accepting it keeps the
// dialog open.
class Dialog : public Widget {
  public:
    Dialog();
    ~Dialog() override;

    // Answers 0 when closed, -1 when there is no window or the application ended the loop.
    int  exec();
    void close();
    bool isOpen() const { return loop != nullptr; }

    void setModal(bool m) { modal = m; }
    bool isModal() const { return modal; }
    void setPopup(bool p) { popup = p; }
    bool isPopup() const { return popup; }

    // The user's request to close: closeEvent may keep the dialog open by accepting.
    void requestClose();

  protected:
    void keyDownEvent(KeyEvent& e) override;

  private:
    class Overlay;

    Overlay*   overlay = nullptr;
    ModalLoop* loop    = nullptr;
    bool       modal   = true;
    bool       popup   = false;
};

}
