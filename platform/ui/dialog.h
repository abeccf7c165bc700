#pragma once

#include "platform/ui/widget.h"

#include <memory>

namespace Tempest {

class ModalLoop;

// A dialog, usually built on the caller's stack and shown with exec(), which places it in an
// overlay above the window (centred unless it was given a position or showEvent places it) and
// runs a modal loop until close(). A modal dialog keeps input from the widgets below and is
// framed by the style's shadow; a popup closes when the user presses outside it, and when it is
// not modal that press goes on to the window as well. Escape, presses outside a popup and a
// request to close the window ask closeEvent first: accepting it keeps the dialog open. close()
// never asks.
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
    // The user asked to close the window while the dialog is shown (the dialog answers first).
    // By default this is requestClose().
    virtual void windowCloseRequested();
    // Called by exec once the dialog is sized and centred, before it is shown; an override may
    // move it.
    virtual void showEvent();
    // Draws the frame and the darkened window around the dialog, in the overlay's coordinates
    // (the event is the overlay's). Overrides draw something else or nothing.
    virtual void paintShadow(PaintEvent& e);
    void         paintEvent(PaintEvent& e) override;
    void         keyDownEvent(KeyEvent& e) override;

  private:
    class Overlay;

    Overlay*   overlay = nullptr;
    ModalLoop* loop    = nullptr;
    bool       modal   = true;
    bool       popup   = false;
};

}
