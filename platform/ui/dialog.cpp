/*
 * Shows a dialog by putting it in an overlay over the window and running a nested event loop until
 * the dialog is closed. Escape, presses outside a popup and window close requests meet in
 * requestClose(), which asks closeEvent before close() ends the loop. The loop and overlay
 * pointers are shared by exec() and both destructors. Either side may go first, so each clears its
 * pointer before the other can follow it.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/modalloop.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/uiruntime.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace Tempest {

// Holds the dialog while it is shown. The dialog belongs to its caller, so the overlay hands it
// back before it goes, even when the window takes the overlay down during exec().
class Dialog::Overlay : public UiOverlay {
  public:
    explicit Overlay(Dialog& d) : dialog(d) { setModal(d.isModal()); }
    ~Overlay() override {
      takeWidget(&dialog);
      if(dialog.overlay == this)
        dialog.overlay = nullptr;
      // Ends the loop in exec() when the window destroys the overlay. In exec()'s own cleanup loop
      // is already null, so this does nothing.
      dialog.close();
    }

    bool handleCloseRequest() override {
      dialog.windowCloseRequested();
      return true;
    }

  protected:
    void mouseDownEvent(MouseEvent& e) override {
      // Read before requestClose(), which runs closeEvent and so code that may change the dialog
      // or its overlay. Afterwards only the event is touched.
      const bool passOn = !isModal();
      if(dialog.isPopup())
        dialog.requestClose();
      if(passOn)
        e.ignore();
    }
    void keyDownEvent(KeyEvent& e) override {
      // Keys reach the overlay when the focus is outside the dialog.
      if(e.key == Event::K_ESCAPE)
        dialog.requestClose();
      else
        e.ignore();
    }
    void paintEvent(PaintEvent& e) override { dialog.paintShadow(e); }

  private:
    Dialog& dialog;
};

Dialog::Dialog() { setFocusPolicy(ClickFocus); }

Dialog::~Dialog() {
  // Destroyed while shown (by a handler inside its own loop): leave nothing pointing at it.
  if(overlay != nullptr) {
    Overlay* o = overlay;
    overlay    = nullptr;
    delete o;
  }
}

int Dialog::exec() {
  // A dialog that is already running its loop cannot be entered again.
  if(loop != nullptr || UiRuntime::instance().windows().empty())
    return -1;
  auto* o = new Overlay(*this);
  o->addWidget(this);
  SystemApi::addOverlay(o);
  overlay     = o;
  Window* win = o->hostWindow();

  if(w() <= 0 || h() <= 0)
    resize(std::max(sizeHint().w, minSize().w), std::max(sizeHint().h, minSize().h));
  // Position (0, 0) counts as not set. A 300x200 dialog in an 800x600 window goes to (250, 200).
  if(x() == 0 && y() == 0)
    setPosition((win->w() - w()) / 2, (win->h() - h()) / 2);
  showEvent();
  // Held as a WidgetRef because the loop may run long enough for that widget to be destroyed.
  const WidgetRef previousFocus(win->focusWidget());
  setFocus(true);

  ModalLoop modalLoop;
  // A handler may destroy the dialog inside the loop. Only locals may then be used, hence the
  // early return before any member is touched.
  WidgetRef alive(this);
  loop             = &modalLoop;
  const int result = modalLoop.exec();
  if(!alive)
    return result;
  loop = nullptr;
  // Already null if the window took the overlay down during the loop.
  if(overlay != nullptr) {
    Overlay* done = overlay;
    overlay       = nullptr;
    delete done;
  }
  if(Widget* f = previousFocus.get())
    f->setFocus(true);
  return result;
}

void Dialog::close() {
  if(loop != nullptr)
    loop->exit(0);
}

void Dialog::requestClose() {
  // Starts out ignored, so a closeEvent that leaves the event alone lets the dialog close.
  CloseEvent e;
  closeEvent(e);
  if(!e.isAccepted())
    close();
}

void Dialog::windowCloseRequested() { requestClose(); }

void Dialog::showEvent() {}

void Dialog::paintShadow(PaintEvent& e) {
  // Only a modal dialog that is not a popup darkens the whole overlay. The others pass an empty
  // rectangle.
  Painter    p(e);
  const Rect shaded = isModal() && !isPopup() ? Rect{0, 0, e.size().w, e.size().h} : Rect{};
  style().drawShadowPanel(p, this, Style::E_Background, widgetState(), rect(), Style::Extra(), rect(), shaded);
}

void Dialog::paintEvent(PaintEvent& e) {
  Painter p(e);
  style().drawFlatPanel(p, this, Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra());
}

void Dialog::keyDownEvent(KeyEvent& e) {
  if(e.key == Event::K_ESCAPE)
    requestClose();
  else
    e.ignore();
}

}
