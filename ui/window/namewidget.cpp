#include "ui/window/namewidget.h"

#include "platform/ui/label.h"
#include "ui/widgets/captionlayout.h"

using namespace Tempest;

namespace {

// The narrowest the field gets beside its caption: room for a short name.
constexpr int NameMinimum = 64;

}

NameWidget::NameEdit::NameEdit() { setUndoRedoEnabled(false); }

void NameWidget::NameEdit::setText(std::string_view utf8) {
  LineEdit::setText(utf8);
  edited = false;
}

void NameWidget::NameEdit::commit(bool final) {
  if(!edited)
    return;
  if(final)
    edited = false;
  const std::string now = text();
  onCommit(now, final);
}

void NameWidget::NameEdit::keyDownEvent(KeyEvent& e) {
  if(e.key == Event::K_Return) {
    commit(true);
    return;
  }
  if(e.code != 0 || e.key == Event::K_Back || e.key == Event::K_Delete) {
    LineEdit::keyDownEvent(e);
    edited = true;
    commit(false);
    return;
  }
  // Arrows, Home, End, Tab, Escape and shortcuts are not the name field's.
  e.ignore();
}

void NameWidget::NameEdit::keyRepeatEvent(KeyEvent& e) { keyDownEvent(e); }

void NameWidget::NameEdit::focusEvent(FocusEvent& e) {
  LineEdit::focusEvent(e);
  commit(true);
}

NameWidget::NameWidget(std::string_view text) {
  // The field takes the row's whole height: inner margins would leave its text taller than
  // the box.
  setMargins(0);
  caption = &addWidget(new Label(text));
  edit    = &addWidget(new NameEdit());
  setLayout(new CaptionLayout(*caption, *edit, NameMinimum));
  edit->setText("");
  edit->onCommit.connect([this](const std::string& t, bool final) {
    onTextChanged(t);
    onEdited(t, final);
  });
  setSizeHint(edit->sizeHint());
  setSizePolicy(Preferred, Fixed);
}

void NameWidget::setText(std::string_view utf8) {
  edit->setText(utf8);
  const std::string now = edit->text();
  onTextChanged(now);
}
